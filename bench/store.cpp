// Local mail store at account scale: 100,000 generated messages written as
// the folder sync writes them, then loaded whole, with the memory the load
// peaks at beside the text it returns. Search has its own benchmark
// (bench_search). Prints figures only; nothing here is a pass/fail check.
//
//   bench_store [messages]

#include <fmt/format.h>
#include <malloc.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/corpus.hpp"
#include "providers/imap/store/imap_store.hpp"

namespace {

using vandorelle::core::Uuid;
using vandorelle::core::model::Message;
using vandorelle::providers::imap::store::ImapStore;
using vandorelle::providers::imap::store::UidMessage;
namespace bench = vandorelle::bench;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kChunk = 200;
constexpr double kMiB = 1024.0 * 1024.0;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Every byte of text a message carries.
std::size_t text_bytes(const Message& m) {
  std::size_t n = m.id.size() + m.subject.size() + m.body_text.size() + m.folder.size() + m.from.address.size();
  if (m.body_html) n += m.body_html->size();
  if (m.from.display_name) n += m.from.display_name->size();
  for (const auto* list : {&m.to, &m.cc}) {
    for (const auto& a : *list) n += a.address.size() + (a.display_name ? a.display_name->size() : 0);
  }
  for (const auto& a : m.attachments) n += a.filename.size() + a.content_type.size();
  return n;
}

// One load of the whole cache: time, the peak resident memory above what was
// resident before, the text returned, and what stays resident once freed.
void load_figures(ImapStore& store, const Uuid& account, int run) {
  malloc_trim(0);
  const std::size_t before = bench::rss_bytes();
  bench::reset_peak_rss();
  auto start = Clock::now();
  auto all = store.all_messages(account);
  const double ms = ms_since(start);
  const double peak = static_cast<double>(bench::peak_rss_bytes() - before);
  std::size_t text = 0;
  for (const Message& m : all.value()) text += text_bytes(m);
  const std::size_t count = all->size();
  all->clear();
  all->shrink_to_fit();
  const double kept = static_cast<double>(bench::rss_bytes()) - static_cast<double>(before);
  malloc_trim(0);
  const double trimmed = static_cast<double>(bench::rss_bytes()) - static_cast<double>(before);
  fmt::print("all_messages    {:>10.1f} ms ({} messages, run {}); peak {:.0f} MB for {:.0f} MB of text = {:.2f}x "
             "(target <= 1.20x); resident after freeing {:.0f} MB, after malloc_trim {:.0f} MB\n",
             ms, count, run, peak / kMiB, static_cast<double>(text) / kMiB, peak / static_cast<double>(text),
             kept / kMiB, trimmed / kMiB);
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t messages = argc > 1 ? std::stoul(argv[1]) : 100'000;
  std::string dir_pattern = (std::filesystem::temp_directory_path() / "bench-store-XXXXXX").string();
  std::filesystem::path dir = ::mkdtemp(dir_pattern.data());
  std::filesystem::path file = dir / "cache" / "imap" / "bench.sqlite";
  Uuid account = Uuid::new_v4();
  auto store = ImapStore::open_resolved(file);
  if (!store) {
    fmt::print("cannot open {}\n", file.string());
    return 1;
  }

  bench::Corpus corpus;
  double write_ms = 0;
  for (std::size_t first = 0; first < messages; first += kChunk) {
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
             static_cast<double>(messages) / (write_ms / 1000), messages, kChunk, write_ms / 1000);

  store.reset();  // closing the last connection checkpoints the log into the file
  std::uintmax_t bytes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) bytes += entry.file_size();
  fmt::print("database size   {:>10.1f} MB\n", static_cast<double>(bytes) / kMiB);
  store = ImapStore::open_resolved(file);
  for (int run = 1; run <= 3; ++run) load_figures(*store, account, run);

  store.reset();
  std::filesystem::remove_all(dir);
  return 0;
}
