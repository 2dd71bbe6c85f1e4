// Resident memory around a big account's message list in the application
// state: 100,000 generated messages loaded and grouped on a worker thread,
// as the load effect does, applied with `update` and shown in the unified
// view; then the list dropped, first without and then with the freed heap
// given back, and the time that takes on the UI thread. Last the real path:
// a new small load replacing the big list, whose old lists the release
// thread frees and trims after. Prints figures only.
//
//   bench_state_memory [messages]

#include <fmt/format.h>
#include <malloc.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app-logic/state/memory.hpp"
#include "app-logic/state/release.hpp"
#include "app-logic/state/vandorelle.hpp"
#include "bench/support/corpus.hpp"
#include "core/grouping.hpp"

namespace {

using namespace vandorelle;
using app_logic::state::Vandorelle;
using core::model::Conversation;
namespace msg = app_logic::state::msg;
namespace bench = vandorelle::bench;
using Clock = std::chrono::steady_clock;

constexpr double kMiB = 1024.0 * 1024.0;
constexpr std::size_t kSmallLoad = 100;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Resident memory above `base`, in MB.
double above(std::size_t bytes, std::size_t base) {
  return (static_cast<double>(bytes) - static_cast<double>(base)) / kMiB;
}

// The account's conversations per folder, made on a thread of its own so
// that they live in that thread's heap arena, as a load effect's do.
std::vector<Conversation> load_on_worker(const core::model::Account& account, std::size_t messages) {
  std::vector<Conversation> out;
  std::thread([&] {
    bench::Corpus corpus;
    std::vector<core::model::Message> all;
    all.reserve(messages);
    for (std::size_t i = 0; i < messages; ++i) {
      all.push_back(corpus.message(i));
      all.back().account_id = account.id;
    }
    out = core::grouping::group_scoped(std::move(all), account, false);
  }).join();
  return out;
}

// Loads the big list into the state and renders the unified view once.
void load_and_show(Vandorelle& state, std::size_t messages) {
  const auto& account = state.config.accounts.front();
  state.update(msg::AccountLoaded{account.id, load_on_worker(account, messages)});
  state.visible_conversations();
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t messages = argc > 1 ? std::stoul(argv[1]) : 100'000;
  Vandorelle state;
  state.config.accounts = {core::model::Account::create("Bench", {{"me@home.example", "Me"}}, {})};
  state.selected_account = 0;
  const auto account_id = state.config.accounts.front().id;

  malloc_trim(0);
  const std::size_t before = bench::rss_bytes();
  bench::reset_peak_rss();
  load_and_show(state, messages);
  const double peak = above(bench::peak_rss_bytes(), before);
  const double loaded = above(bench::rss_bytes(), before);

  // Dropped by hand, past the handlers, to see what stays without a trim.
  const auto drop_start = Clock::now();
  state.conversations.erase(account_id);
  state.invalidate_visible_data();
  app_logic::state::wait_for_releases();
  const double drop_ms = ms_since(drop_start);
  const double kept = above(bench::rss_bytes(), before);
  const auto start = Clock::now();
  app_logic::state::give_back_memory(messages);
  const double trim_ms = ms_since(start);
  const double trimmed = above(bench::rss_bytes(), before);

  load_and_show(state, messages);
  const double reloaded = above(bench::rss_bytes(), before);
  auto small = load_on_worker(state.config.accounts.front(), kSmallLoad);
  const auto replace_start = Clock::now();
  state.update(msg::AccountLoaded{account_id, std::move(small)});
  const double replace_ms = ms_since(replace_start);
  const auto released_start = Clock::now();
  app_logic::state::wait_for_releases();
  const double released_ms = ms_since(released_start);
  const double replaced = above(bench::rss_bytes(), before);

  fmt::print("{} messages; resident memory above the {:.0f} MB before the load:\n", messages,
             static_cast<double>(before) / kMiB);
  fmt::print("  loaded and shown unified  {:>7.0f} MB (peak {:.0f} MB)\n", loaded, peak);
  fmt::print("  list dropped, no trim     {:>7.0f} MB (freeing took {:.1f} ms)\n", kept, drop_ms);
  fmt::print("  after malloc_trim         {:>7.0f} MB (the trim took {:.1f} ms on the UI thread)\n", trimmed, trim_ms);
  fmt::print("  loaded again              {:>7.0f} MB\n", reloaded);
  fmt::print("  replaced by {} messages  {:>7.0f} MB (the update took {:.1f} ms on the UI thread; the release thread\n"
             "                                    freed the old lists and trimmed within {:.1f} ms after)\n",
             kSmallLoad, replaced, replace_ms, released_ms);
  return 0;
}
