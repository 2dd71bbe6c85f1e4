// Search at account scale: the same generated 100,000-message corpus in the
// store and in a libnotmuch database, queried in turn in one run, per class
// of query. Ours: the ids-only search the search box uses (every hit,
// unranked), the ranked search's best 50, and the ranked search as it was
// (ranking whole joined rows, every hit) as the anchor of the change.
// notmuch: its best 50 (newest first) and every hit unsorted. Every term
// must match in both; ours reads the last term as a word's beginning, notmuch
// gets whole words except in the prefix class, so hit counts differ a little.
// Prints figures only; nothing here is a pass/fail check.
//
//   bench_search [messages] [queries per class]
//
// With TMPDIR on a memory file system (/dev/shm) the indexes build in minutes
// rather than waiting on the disk.

#include <fmt/format.h>
#include <notmuch.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/support/corpus.hpp"
#include "providers/imap/store/imap_store.hpp"
#include "providers/imap/store/raw_row.hpp"
#include "providers/imap/store/search_expr.hpp"

namespace {

using vandorelle::core::Uuid;
using vandorelle::providers::imap::store::ImapStore;
using vandorelle::providers::imap::store::UidMessage;
namespace bench = vandorelle::bench;
namespace store = vandorelle::providers::imap::store;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kChunk = 1000;
constexpr std::size_t kTop = 50;
// The old ranking costs up to seconds a query on common words: every tenth query.
constexpr int kOldEvery = 10;

[[noreturn]] void die(const std::string& what) {
  fmt::print(stderr, "bench_search: {}\n", what);
  std::exit(1);
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Class {
  const char* name;
  std::function<std::string(int)> query;
  // The same query in notmuch's words: whole words, but a trailing wildcard
  // where the text is a word's beginning.
  std::function<std::string(const std::string&)> notmuch = [](const std::string& t) { return t; };
};

// One timed engine of a class; `run` returns the number of hits.
struct Engine {
  Engine(const char* n, std::function<std::size_t(const std::string&)> r, int e = 1)
      : name(n), run(std::move(r)), every(e) {}
  const char* name;
  std::function<std::size_t(const std::string&)> run;
  int every;
  std::vector<double> times;
  std::size_t hits = 0;
  std::size_t peak = 0;
};

class Notmuch {
 public:
  // Opens the database under `root`, created when `create`.
  Notmuch(const std::filesystem::path& root, bool create) {
    char* message = nullptr;
    auto status = create ? notmuch_database_create_with_config(root.c_str(), "", nullptr, &db_, &message)
                         : notmuch_database_open_with_config(root.c_str(), NOTMUCH_DATABASE_MODE_READ_ONLY, "",
                                                              nullptr, &db_, &message);
    if (status != NOTMUCH_STATUS_SUCCESS) die(fmt::format("notmuch open: {}", message ? message : "?"));
  }
  ~Notmuch() { notmuch_database_destroy(db_); }
  Notmuch(const Notmuch&) = delete;
  Notmuch& operator=(const Notmuch&) = delete;

  void index(const std::vector<std::filesystem::path>& files) {
    for (const auto& file : files) {
      notmuch_message_t* message = nullptr;
      auto status = notmuch_database_index_file(db_, file.c_str(), nullptr, &message);
      if (status != NOTMUCH_STATUS_SUCCESS) die(fmt::format("notmuch index {}: {}", file.string(), int(status)));
      notmuch_message_destroy(message);
    }
  }

  // The ids of the first `limit` hits in the given order (0: all).
  std::size_t search(const std::string& text, notmuch_sort_t sort, std::size_t limit) {
    notmuch_query_t* query = notmuch_query_create(db_, text.c_str());
    notmuch_query_set_sort(query, sort);
    notmuch_messages_t* messages = nullptr;
    if (auto status = notmuch_query_search_messages(query, &messages); status != NOTMUCH_STATUS_SUCCESS) {
      die(fmt::format("notmuch search {}: {}", text, notmuch_status_to_string(status)));
    }
    std::vector<std::string> ids;
    for (; notmuch_messages_valid(messages) && (limit == 0 || ids.size() < limit);
         notmuch_messages_move_to_next(messages)) {
      notmuch_message_t* message = notmuch_messages_get(messages);
      ids.emplace_back(notmuch_message_get_message_id(message));
      notmuch_message_destroy(message);
    }
    notmuch_query_destroy(query);
    return ids.size();
  }

 private:
  notmuch_database_t* db_ = nullptr;
};

// Writes the corpus into the store and as mail files, and returns the files.
std::vector<std::filesystem::path> build_corpus(ImapStore& cache, const std::filesystem::path& maildir,
                                                std::size_t messages) {
  bench::Corpus corpus;
  std::vector<std::filesystem::path> files;
  std::filesystem::create_directories(maildir / "cur");
  for (std::size_t first = 0; first < messages; first += kChunk) {
    std::vector<UidMessage> chunk;
    for (std::size_t i = first; i < std::min(messages, first + kChunk); ++i) {
      auto m = corpus.message(i);
      files.push_back(maildir / "cur" / fmt::format("{}.bench:2,S", i));
      std::ofstream(files.back()) << bench::mail_text(m);
      chunk.emplace_back(static_cast<std::uint32_t>(i + 1), std::move(m));
    }
    if (auto ok = cache.upsert_rows("INBOX", chunk, false); !ok) die(ok.error().to_string());
  }
  return files;
}


void time_one(Engine& engine, const std::string& text, bool measure_memory) {
  if (measure_memory) bench::reset_peak_rss();
  const std::size_t before = bench::rss_bytes();
  const auto start = Clock::now();
  engine.hits += engine.run(text);
  engine.times.push_back(ms_since(start));
  if (measure_memory) engine.peak = std::max(engine.peak, bench::peak_rss_bytes() - before);
}

void print_class(const Class& c, std::vector<Engine>& engines) {
  fmt::print("{}\n", c.name);
  for (Engine& e : engines) {
    std::ranges::sort(e.times);
    const double median = e.times[e.times.size() / 2];
    const double p95 = e.times[std::min(e.times.size() - 1, e.times.size() * 95 / 100)];
    fmt::print("  {:<26} median {:9.2f} ms  p95 {:9.2f} ms  avg hits {:7.0f}  peak +{:.1f} MB ({} queries)\n", e.name,
               median, p95, static_cast<double>(e.hits) / static_cast<double>(e.times.size()),
               static_cast<double>(e.peak) / (1024.0 * 1024.0), e.times.size());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t messages = argc > 1 ? std::stoul(argv[1]) : 100'000;
  const int queries = argc > 2 ? std::stoi(argv[2]) : 100;
  // Indexing the corpus with notmuch takes many minutes, so both indexes are
  // kept for the next run with the same size (delete the folder to rebuild).
  // Fewer, larger flushes: each one merges the common words' long posting lists.
  setenv("XAPIAN_FLUSH_THRESHOLD", "50000", 1);
  const auto dir = std::filesystem::temp_directory_path() / fmt::format("vandorelle-bench-search-{}", messages);
  const bool built = std::filesystem::exists(dir / "complete");
  if (!built) std::filesystem::remove_all(dir);
  const Uuid account = Uuid::new_v4();
  auto cache = ImapStore::open_resolved(dir / "cache" / "bench.sqlite");
  if (!cache) die("cannot open the store");
  auto start = Clock::now();
  auto files = built ? std::vector<std::filesystem::path>{} : build_corpus(*cache, dir / "mail", messages);
  Notmuch notmuch(dir / "mail", !built);
  notmuch.index(files);
  if (!built) std::ofstream(dir / "complete") << messages;
  fmt::print("corpus of {} messages in {}: {} in {:.1f} s\n", messages, dir.string(),
             built ? "reused" : "written and indexed", ms_since(start) / 1000);

  const auto vocabulary = bench::Corpus().vocabulary();
  const auto& v = vocabulary;
  const auto& subjects = bench::Corpus::subject_words();
  auto at = [&](std::size_t rank) { return v[rank % v.size()]; };
  const Class classes[] = {
      {"rare word", [&](int q) { return at(15'000 + static_cast<std::size_t>(q) * 17); }},
      {"mid word", [&](int q) { return at(150 + static_cast<std::size_t>(q)); }},
      {"common word", [&](int q) { return at(std::array<std::size_t, 3>{0, 2, 3}[static_cast<std::size_t>(q) % 3]); }},
      {"two words", [&](int q) { return at(500 + static_cast<std::size_t>(q)) + " " + at(1000 + static_cast<std::size_t>(q)); }},
      {"prefix (4 letters)", [&](int q) { return at(3000 + static_cast<std::size_t>(q)).substr(0, 4); },
       [](const std::string& t) { return t + "*"; }},
      {"from:", [&](int q) { return "from:" + at(100 + static_cast<std::size_t>(q) * 4); }},
      {"subject:", [&](int q) { return "subject:" + subjects[static_cast<std::size_t>(q) % subjects.size()]; }},
  };

  const std::string old_sql = fmt::format(
      "SELECT {} FROM messages_fts f JOIN messages m ON m.rowid = f.rowid\n"
      " WHERE messages_fts MATCH ?1 ORDER BY bm25(messages_fts)",
      store::kMessageColumns);
  for (const Class& c : classes) {
    std::vector<Engine> engines = {
        {"ours ids-only (all hits)", [&](const std::string& t) { return cache->matching_ids(t).value().size(); }},
        {"ours ranked best 50", [&](const std::string& t) { return cache->search_messages(account, t, kTop).value().size(); }},
        {"notmuch best 50", [&](const std::string& t) { return notmuch.search(c.notmuch(t), NOTMUCH_SORT_NEWEST_FIRST, kTop); }},
        {"notmuch all hits unsorted", [&](const std::string& t) { return notmuch.search(c.notmuch(t), NOTMUCH_SORT_UNSORTED, 0); }},
        {"before: rows ranked (all)", [&](const std::string& t) {
           std::string expr[] = {store::fts_match_expr(t).value()};
           return cache->select_messages(old_sql, expr, account).value().size();
         }, kOldEvery},
    };
    for (int q = 0; q < queries; ++q) {
      for (Engine& e : engines) {
        if (q % e.every == 0) time_one(e, c.query(q), q % 10 == 0);
      }
    }
    print_class(c, engines);
  }
  return 0;
}
