// Resident memory and UI-thread time around a big account in the application
// state, on a corpus of realistic size: 100,000 messages whose plain-text
// bodies have a median of about 2.7 KB, one in ten with an HTML body too.
// Loaded and grouped on a worker thread as the load effect does it, first
// with every body in the lists (as loads were before) and then without them
// (as the store's header read and the load effect give them now); then a seen
// change, a reload replacing the list, and 500 conversations opened one after
// another with their bodies read. Prints figures only.
//
//   bench_state_memory [messages]

#include <fmt/format.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app-logic/state/bodies.hpp"
#include "app-logic/state/memory.hpp"
#include "app-logic/state/release.hpp"
#include "app-logic/state/unified.hpp"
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
constexpr std::size_t kOpened = 500;
constexpr std::size_t kFirstOpened = 50;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Resident memory above `base`, in MB.
double above(std::size_t bytes, std::size_t base) {
  return (static_cast<double>(bytes) - static_cast<double>(base)) / kMiB;
}

// Bodies of realistic size: log-normal lengths with a median of 2.7 KB, made
// of the corpus's short body repeated; one message in ten has HTML as well.
class RealisticBodies {
 public:
  void fill(core::model::Message& m, std::size_t i) {
    const auto length = static_cast<std::size_t>(std::clamp(size_(rng_), 200.0, 200'000.0));
    std::string text;
    text.reserve(length + m.body_text.size());
    while (text.size() < length) text += m.body_text + "\n";
    m.body_text = std::move(text);
    if (i % 10 == 0) m.body_html = "<html><body><p>" + m.body_text + "</p></body></html>";
    text_bytes_ += m.body_text.size() + (m.body_html ? m.body_html->size() : 0);
  }
  std::size_t text_bytes() const { return text_bytes_; }

 private:
  std::mt19937_64 rng_{2700};
  std::lognormal_distribution<double> size_{std::log(2700.0), 0.4};
  std::size_t text_bytes_ = 0;
};

struct Corpus {
  std::vector<core::model::Message> messages;
  // The same without bodies, as the store's header read gives them.
  std::vector<core::model::Message> headers;
  std::size_t text_bytes = 0;
};

Corpus realistic_corpus(const core::model::Account& account, std::size_t count) {
  Corpus out;
  bench::Corpus corpus;
  RealisticBodies bodies;
  out.messages.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto& m = out.messages.emplace_back(corpus.message(i));
    m.account_id = account.id;
    bodies.fill(m, i);
  }
  out.text_bytes = bodies.text_bytes();
  out.headers = out.messages;
  for (auto& m : out.headers) app_logic::state::defer_body(m);
  return out;
}

// A load's answer, made on a thread of its own (its lists live in that
// thread's heap arena, as a load effect's do).
msg::AccountLoaded load_on_worker(const core::model::Account& account, const Corpus& corpus, bool with_bodies) {
  msg::AccountLoaded loaded{account.id, {}};
  std::thread([&] {
    auto messages = with_bodies ? corpus.messages : corpus.headers;
    auto per_folder = core::grouping::group_scoped(std::move(messages), account, false);
    if (!with_bodies) loaded.unified = app_logic::state::group_unified(per_folder, account, {});
    loaded.result = std::move(per_folder);
  }).join();
  return loaded;
}

// The bodies the store gives for a fetch.
std::vector<core::model::Message> read_bodies(const Corpus& corpus, const std::vector<core::model::Message>& wanted) {
  std::vector<core::model::Message> out;
  for (const auto& w : wanted) {
    auto it = std::find_if(corpus.messages.begin(), corpus.messages.end(), [&](const auto& m) { return m.id == w.id; });
    if (it != corpus.messages.end()) out.push_back(*it);
  }
  return out;
}

struct Shown {
  double loaded = 0;
  double first_unified_ms = 0;
};

// Loads the account into a fresh state and draws the unified list once.
Shown load_and_show(Vandorelle& state, const Corpus& corpus, bool with_bodies, std::size_t base) {
  auto loaded = load_on_worker(state.config.accounts.front(), corpus, with_bodies);
  const auto start = Clock::now();
  state.update(std::move(loaded));
  state.visible_conversations();
  const double ms = ms_since(start);
  app_logic::state::wait_for_releases();
  return {above(bench::rss_bytes(), base), ms};
}

// Opens conversations one after another, answering each body fetch; the
// resident memory after the first 50 and after all.
std::pair<double, double> open_many(Vandorelle& state, const Corpus& corpus, std::size_t base) {
  const auto id = state.config.accounts.front().id;
  double after_first = 0;
  const std::size_t rows = state.visible_conversations()->size();
  for (std::size_t n = 0; n < kOpened && n < rows; ++n) {
    auto effects = state.update(msg::SelectConversation{(n * 37) % rows});
    for (const auto& e : effects) {
      if (!e.is<app_logic::effect::Effect::FetchBodies>()) continue;
      state.update(msg::BodiesFetched{id, read_bodies(corpus, e.as<app_logic::effect::Effect::FetchBodies>().messages)});
    }
    state.visible_conversations();
    if (n + 1 == kFirstOpened) after_first = above(bench::rss_bytes(), base);
  }
  return {after_first, above(bench::rss_bytes(), base)};
}

Vandorelle bench_state() {
  Vandorelle state;
  state.config.accounts = {core::model::Account::create("Bench", {{"me@home.example", "Me"}}, {})};
  state.selected_account = 0;
  return state;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t count = argc > 1 ? std::stoul(argv[1]) : 100'000;
  auto probe = bench_state();
  const auto corpus = realistic_corpus(probe.config.accounts.front(), count);
  malloc_trim(0);
  const std::size_t base = bench::rss_bytes();
  fmt::print("{} messages, {:.0f} MB of body text; resident memory above the {:.0f} MB before the load:\n", count,
             static_cast<double>(corpus.text_bytes) / kMiB, static_cast<double>(base) / kMiB);

  Vandorelle state = bench_state();
  state.config.accounts = probe.config.accounts;
  auto shown = load_and_show(state, corpus, false, base);
  fmt::print("  lists without bodies        {:>7.0f} MB (load applied and list drawn in {:.1f} ms on the UI thread)\n",
             shown.loaded, shown.first_unified_ms);
  app_logic::state::give_back_memory(count);
  fmt::print("  (the same, trimmed          {:>7.0f} MB)\n",
             above(bench::rss_bytes(), base));
  const auto regroup_start = Clock::now();
  state.invalidate_visible_data();
  state.visible_conversations();
  fmt::print("  unified list grouped again on the UI thread     {:>7.1f} ms\n", ms_since(regroup_start));

  const auto& newest = state.visible_conversations()->front().messages.back();
  const auto seen_start = Clock::now();
  state.update(msg::MarkViewed{newest.id});
  state.visible_conversations();
  fmt::print("  a seen change, list drawn again                 {:>7.1f} ms\n", ms_since(seen_start));

  auto [after_first, after_all] = open_many(state, corpus, base);
  fmt::print("  {} conversations opened: {:.0f} MB after {}, {:.0f} MB after all ({} bodies, {:.1f} MB cached)\n",
             kOpened, after_first, kFirstOpened, after_all, state.body_cache.size(),
             static_cast<double>(state.body_cache.bytes()) / kMiB);

  auto reload = load_on_worker(state.config.accounts.front(), corpus, false);
  const auto replace_start = Clock::now();
  state.update(std::move(reload));
  state.visible_conversations();
  const double replace_ms = ms_since(replace_start);
  app_logic::state::wait_for_releases();
  fmt::print("  reloaded                    {:>7.0f} MB (applied and drawn in {:.1f} ms on the UI thread)\n",
             above(bench::rss_bytes(), base), replace_ms);
  app_logic::state::give_back_memory(count);
  fmt::print("  (reloaded, trimmed          {:>7.0f} MB)\n", above(bench::rss_bytes(), base));
  {
    // The same account with every body in the lists, for comparison.
    state = bench_state();
    app_logic::state::wait_for_releases();
    app_logic::state::give_back_memory(count);
    Vandorelle before = bench_state();
    before.config.accounts = probe.config.accounts;
    auto shown = load_and_show(before, corpus, true, base);
    before.invalidate_visible_data();
    const auto start = Clock::now();
    before.visible_conversations();
    fmt::print("  lists with bodies           {:>7.0f} MB (unified list computed on the UI thread in {:.1f} ms)\n",
               shown.loaded, ms_since(start));
  }
  return 0;
}
