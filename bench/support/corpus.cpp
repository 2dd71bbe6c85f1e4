/*
 * Generates mail from one seeded random engine and reads this process's memory figures from /proc.
 * The constructor draws the vocabulary, then derives the senders and rank weights from it;
 * message() draws sender, subject and body from the same engine. Each call moves that engine on,
 * so a message depends on the calls before it as well as on its index.
 */
#include "bench/support/corpus.hpp"

#include <fmt/format.h>

#include <ctime>
#include <fstream>

namespace vandorelle::bench {
namespace {

constexpr std::size_t kSenders = 5'000;
constexpr std::size_t kVocabulary = 20'000;

// A vocabulary with a few very common words and a long tail, as mail has.
std::vector<std::string> make_vocabulary(std::mt19937_64& rng) {
  // These 18 words take the lowest ranks and so the highest weights in zipf_over(). The random
  // words after them may repeat; only the final count is fixed.
  std::vector<std::string> words = {"the", "and", "to", "of", "a", "in", "is", "for", "you", "we",
                                    "this", "that", "with", "please", "thanks", "meeting", "report", "budget"};
  const std::string letters = "abcdefghijklmnopqrstuvwxyz";
  std::uniform_int_distribution<int> length(4, 10), letter(0, 25);
  while (words.size() < kVocabulary) {
    std::string w;
    for (int n = length(rng); n > 0; --n) w.push_back(letters[static_cast<std::size_t>(letter(rng))]);
    words.push_back(std::move(w));
  }
  return words;
}

// Rank r drawn with weight 1/(r+1).
std::discrete_distribution<std::size_t> zipf_over(std::size_t count) {
  std::vector<double> weights(count);
  // The distribution normalises the weights. Over 20,000 ranks they sum to about 10.5, so rank 0
  // comes up in roughly 9.5% of draws.
  for (std::size_t r = 0; r < count; ++r) weights[r] = 1.0 / static_cast<double>(r + 1);
  return {weights.begin(), weights.end()};
}

std::string address_header(const core::model::EmailAddress& a) {
  if (!a.display_name) return a.address;
  return fmt::format("\"{}\" <{}>", *a.display_name, a.address);
}

// Returns the rest of the line, padding and unit included; std::stoull in the callers skips the
// blanks and stops before the unit.
std::string status_value(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(key)) return line.substr(std::string_view(key).size());
  }
  return "0";
}

}  // namespace

const std::vector<std::string>& Corpus::subject_words() {
  static const std::vector<std::string> words = {
      "Meeting",  "notes",    "Invoice",   "for",       "March",    "Re:",      "Quarterly", "report",
      "Project",  "update",   "Lunch",     "on",        "Friday",   "Your",     "order",     "has",
      "shipped",  "Weekly",   "digest",    "Budget",    "review",   "Draft",    "proposal",  "Team",
      "offsite",  "Password", "reset",     "Welcome",   "to",       "the",      "Contract",  "renewal",
      "Holiday",  "schedule", "Fwd:",      "Question",  "about",    "delivery", "Photos",    "from",
      "weekend",  "Release",  "candidate", "Interview", "feedback", "Travel",   "plans",     "Receipt"};
  return words;
}

Corpus::Corpus() : vocabulary_(make_vocabulary(rng_)), zipf_(zipf_over(vocabulary_.size())) {
  const auto& v = vocabulary_;
  for (std::size_t i = 0; i < kSenders; ++i) {
    // The number i keeps each address unique, while both name words follow i % 3000, so sender
    // 3000 shares sender 0's display name. The highest index used is 11,999, and the vocabulary
    // must stay longer than that.
    senders_.push_back({fmt::format("{}.{}@{}.example", v[100 + i % 900], i, v[2000 + i % 700]),
                        fmt::format("{} {}", v[5000 + i % 3000], v[9000 + i % 3000])});
  }
}

std::string Corpus::body() {
  std::uniform_int_distribution<std::size_t> size(1024, 4096);
  std::string text;
  for (std::size_t target = size(rng_); text.size() < target;) {
    text += vocabulary_[zipf_(rng_)];
    // Breaks the line when the length falls in the first 8 bytes of a 90-byte block: 184 % 90 = 4
    // gives a newline, 200 % 90 = 20 a space.
    text.push_back(text.size() % 90 < 8 ? '\n' : ' ');
  }
  return text;
}

core::model::Message Corpus::message(std::size_t i) {
  const auto& words = subject_words();
  std::uniform_int_distribution<std::size_t> word(0, words.size() - 1), sender(0, kSenders - 1);
  core::model::Message m;
  m.id = fmt::format("<{}.bench@mail.example>", i);
  m.from = senders_[sender(rng_)];
  m.to = {{"me@home.example", "Me"}};
  m.subject = fmt::format("{} {} {} {}", words[word(rng_)], words[word(rng_)], words[word(rng_)],
                          vocabulary_[zipf_(rng_)]);
  m.body_text = body();
  m.folder = "INBOX";
  // One message every ~5 minutes going back, with offsets across the globe.
  m.date = core::DateTime::from_unix(1'790'000'000 - static_cast<std::int64_t>(i) * 311,
                                     static_cast<std::int32_t>((static_cast<int>(i % 27) - 12) * 3600));
  m.seen = i % 3 != 0;
  return m;
}

std::string mail_text(const core::model::Message& m) {
  std::time_t seconds = m.date.unix_seconds;
  std::tm utc{};
  // The header's fixed +0000 needs UTC fields; the message's own offset is not written.
  gmtime_r(&seconds, &utc);
  char date[64];
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &utc);
  std::string to;
  for (const auto& a : m.to) to += (to.empty() ? "" : ", ") + address_header(a);
  return fmt::format("From: {}\nTo: {}\nSubject: {}\nDate: {}\nMessage-ID: {}\n"
                     "MIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\n\n{}\n",
                     address_header(m.from), to, m.subject, date, m.id, m.body_text);
}

std::size_t rss_bytes() { return std::stoull(status_value("VmRSS:")) * 1024; }

std::size_t peak_rss_bytes() { return std::stoull(status_value("VmHWM:")) * 1024; }

// Writing 5 makes the kernel lower VmHWM to the current resident size. The temporary stream is
// flushed when the statement ends.
void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace vandorelle::bench
