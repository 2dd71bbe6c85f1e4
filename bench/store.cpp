// Local mail store at account scale: 100,000 synthetic messages from 5,000
// senders, written as the folder sync writes them, then loaded and searched.
// Prints figures only; nothing here is a pass/fail check.

#include <fmt/format.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "providers/imap/store/imap_store.hpp"

namespace {

using vandorelle::core::DateTime;
using vandorelle::core::Uuid;
using vandorelle::core::model::EmailAddress;
using vandorelle::core::model::Message;
using vandorelle::providers::imap::store::ImapStore;
using vandorelle::providers::imap::store::UidMessage;
using Clock = std::chrono::steady_clock;

// Both can be lowered on the command line for a quick run:
//   bench_store [messages] [queries]
std::size_t kMessages = 100'000;
constexpr std::size_t kSenders = 5'000;
constexpr std::size_t kChunk = 200;
int kQueries = 200;

const std::vector<std::string> kSubjectWords = {
    "Meeting",  "notes",    "Invoice",   "for",       "March",   "Re:",      "Quarterly", "report",
    "Project",  "update",   "Lunch",     "on",        "Friday",  "Your",     "order",     "has",
    "shipped",  "Weekly",   "digest",    "Budget",    "review",  "Draft",    "proposal",  "Team",
    "offsite",  "Password", "reset",     "Welcome",   "to",      "the",      "Contract",  "renewal",
    "Holiday",  "schedule", "Fwd:",      "Question",  "about",   "delivery", "Photos",    "from",
    "weekend",  "Release",  "candidate", "Interview", "feedback", "Travel",  "plans",     "Receipt"};

// A vocabulary with a few very common words and a long tail, as mail has.
std::vector<std::string> make_vocabulary(std::mt19937_64& rng) {
  std::vector<std::string> words = {"the", "and", "to", "of", "a", "in", "is", "for", "you", "we",
                                    "this", "that", "with", "please", "thanks", "meeting", "report", "budget"};
  const std::string letters = "abcdefghijklmnopqrstuvwxyz";
  std::uniform_int_distribution<int> length(4, 10), letter(0, 25);
  while (words.size() < 20'000) {
    std::string w;
    for (int n = length(rng); n > 0; --n) w.push_back(letters[letter(rng)]);
    words.push_back(std::move(w));
  }
  return words;
}

struct Corpus {
  std::mt19937_64 rng{20261217};
  std::vector<std::string> vocabulary = make_vocabulary(rng);
  std::vector<EmailAddress> senders;
  // Zipf-like: rank r drawn with weight 1/(r+1).
  std::discrete_distribution<std::size_t> zipf = [this] {
    std::vector<double> weights(vocabulary.size());
    for (std::size_t r = 0; r < weights.size(); ++r) weights[r] = 1.0 / static_cast<double>(r + 1);
    return std::discrete_distribution<std::size_t>(weights.begin(), weights.end());
  }();

  Corpus() {
    for (std::size_t i = 0; i < kSenders; ++i) {
      senders.push_back({fmt::format("{}.{}@{}.example", vocabulary[100 + i % 900], i, vocabulary[2000 + i % 700]),
                         fmt::format("{} {}", vocabulary[5000 + i % 3000], vocabulary[9000 + i % 3000])});
    }
  }

  std::string body() {
    std::uniform_int_distribution<std::size_t> size(1024, 4096);
    std::string text;
    for (std::size_t target = size(rng); text.size() < target;) {
      text += vocabulary[zipf(rng)];
      text.push_back(text.size() % 90 < 8 ? '\n' : ' ');
    }
    return text;
  }

  Message message(std::size_t i) {
    std::uniform_int_distribution<std::size_t> word(0, kSubjectWords.size() - 1), sender(0, kSenders - 1);
    Message m;
    m.id = fmt::format("<{}.bench@mail.example>", i);
    m.from = senders[sender(rng)];
    m.to = {{"me@home.example", "Me"}};
    m.subject = fmt::format("{} {} {} {}", kSubjectWords[word(rng)], kSubjectWords[word(rng)],
                            kSubjectWords[word(rng)], vocabulary[zipf(rng)]);
    m.body_text = body();
    m.folder = "INBOX";
    // One message every ~5 minutes going back, with offsets across the globe.
    m.date = DateTime::from_unix(1'790'000'000 - static_cast<std::int64_t>(i) * 311,
                                 static_cast<std::int32_t>((static_cast<int>(i % 27) - 12) * 3600));
    m.seen = i % 3 != 0;
    return m;
  }
};

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void search_figures(ImapStore& store, const Uuid& account, const char* label,
                    const std::function<std::string(int)>& query) {
  std::vector<double> times;
  std::size_t hits = 0;
  for (int q = 0; q < kQueries; ++q) {
    auto start = Clock::now();
    auto found = store.search_messages(account, query(q));
    times.push_back(ms_since(start));
    if (!found) {
      fmt::print("search failed: {}\n", found.error().to_string());
      return;
    }
    hits += found->size();
  }
  std::ranges::sort(times);
  fmt::print("search {:<28} median {:8.2f} ms   p95 {:8.2f} ms   avg hits {:.0f}\n", label, times[times.size() / 2],
             times[times.size() * 95 / 100], static_cast<double>(hits) / kQueries);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) kMessages = std::stoul(argv[1]);
  if (argc > 2) kQueries = std::stoi(argv[2]);
  std::string dir_pattern = (std::filesystem::temp_directory_path() / "bench-store-XXXXXX").string();
  std::filesystem::path dir = ::mkdtemp(dir_pattern.data());
  std::filesystem::path file = dir / "cache" / "imap" / "bench.sqlite";
  Uuid account = Uuid::new_v4();
  auto store = ImapStore::open_resolved(file);
  if (!store) {
    fmt::print("cannot open {}\n", file.string());
    return 1;
  }

  Corpus corpus;
  double write_ms = 0;
  for (std::size_t first = 0; first < kMessages; first += kChunk) {
    std::vector<UidMessage> chunk;
    for (std::size_t i = first; i < first + kChunk; ++i) {
      chunk.emplace_back(static_cast<std::uint32_t>(i + 1), corpus.message(i));
    }
    auto start = Clock::now();
    if (auto ok = store->upsert_rows("INBOX", chunk, false); !ok) {
      fmt::print("upsert failed: {}\n", ok.error().to_string());
      return 1;
    }
    write_ms += ms_since(start);
  }
  fmt::print("upsert          {:>10.0f} rows/s ({} rows in chunks of {}, {:.1f} s)\n",
             kMessages / (write_ms / 1000), kMessages, kChunk, write_ms / 1000);

  for (int run = 1; run <= 3; ++run) {
    auto start = Clock::now();
    auto all = store->all_messages(account);
    fmt::print("all_messages    {:>10.1f} ms ({} messages, run {})\n", ms_since(start), all ? all->size() : 0, run);
  }

  store.reset();  // closing the last connection checkpoints the log into the file
  std::uintmax_t bytes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) bytes += entry.file_size();
  fmt::print("database size   {:>10.1f} MB\n", static_cast<double>(bytes) / (1024.0 * 1024.0));
  store = ImapStore::open_resolved(file);

  const auto& v = corpus.vocabulary;
  // Words by frequency rank: 0-2 are in nearly every message, a few hundred
  // in one message of ten, above 10,000 in a few hundred messages.
  search_figures(*store, account, "rare word", [&](int q) { return v[15'000 + q * 17]; });
  search_figures(*store, account, "common word", [&](int q) { return v[q % 3]; });
  search_figures(*store, account, "two words", [&](int q) { return v[500 + q] + " " + v[1000 + q]; });
  search_figures(*store, account, "prefix (4 letters)", [&](int q) { return v[3000 + q].substr(0, 4); });
  search_figures(*store, account, "field filter from:", [&](int q) {
    return fmt::format("from:{} {}", v[100 + q * 4], kSubjectWords[static_cast<std::size_t>(q) % kSubjectWords.size()]);
  });

  store.reset();
  std::filesystem::remove_all(dir);
  return 0;
}
