// Times the visible conversation list of an account with 100,000 cached
// messages in 5,000 conversations, for one folder and for the unified view:
// the first computation after a change, and the cached answer that every
// render of the list and the chat pane asks for. Then applying a search
// answer of 60,000 hits while the unified grouping is cached, as it is while
// the user types: cut on the search's worker thread, and cut on the UI thread
// as when the mail changed while the search ran.

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app-logic/effect/search_answer.hpp"
#include "app-logic/state/release.hpp"
#include "app-logic/state/vandorelle.hpp"
#include "core/grouping.hpp"

namespace {

using namespace vandorelle;
using app_logic::state::Vandorelle;
using core::model::EmailAddress;
using core::model::Message;
namespace msg = app_logic::state::msg;

constexpr std::size_t kMessages = 100'000;
constexpr std::size_t kCorrespondents = 5'000;
constexpr std::size_t kTitled = 50;  // conversations the user renamed
constexpr int kRuns = 7;
constexpr int kCachedCalls = 10'000;
constexpr std::size_t kHits = 60'000;
constexpr int kSearchRuns = 16;
constexpr double kSearchTargetMs = 5.0;
const char* const kFolders[] = {"INBOX", "INBOX", "INBOX", "Archive", "Sent", "Projects"};

std::vector<Message> make_messages(const core::model::Account& account) {
  std::mt19937_64 rng(7);
  const EmailAddress& me = account.own_addresses.front();
  std::vector<Message> out;
  out.reserve(kMessages);
  for (std::size_t i = 0; i < kMessages; ++i) {
    const std::size_t peer = i % kCorrespondents;
    EmailAddress them{fmt::format("person{}@mail{}.example.com", peer, peer % 40), fmt::format("Person {}", peer)};
    Message m;
    m.id = fmt::format("<{}@bench.example>", i);
    m.subject = "Subject";
    m.body_text = "Body";
    m.account_id = account.id;
    m.folder = kFolders[rng() % 6];
    m.from_me = m.folder == "Sent";
    m.from = m.from_me ? me : them;
    m.to = {m.from_me ? them : me};
    m.seen = true;
    m.date = core::DateTime::from_unix(1'700'000'000 + static_cast<std::int64_t>(rng() % 31'536'000));
    out.push_back(std::move(m));
  }
  return out;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double elapsed_ms(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// CPU time of this thread: on a busy machine wall time also counts the
// waits for a core.
double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

void run(Vandorelle& state, const char* folder) {
  state.chosen_folder = folder;
  std::vector<double> first;
  std::vector<double> first_cpu;
  std::size_t shown = 0;
  for (int r = 0; r < kRuns; ++r) {
    state.invalidate_visible_data();
    const double cpu_start = thread_cpu_ms();
    const auto start = std::chrono::steady_clock::now();
    shown = state.visible_conversations()->size();
    first.push_back(elapsed_ms(start));
    first_cpu.push_back(thread_cpu_ms() - cpu_start);
  }
  std::vector<double> cached;
  for (int r = 0; r < kRuns; ++r) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCachedCalls; ++i) {
      if (state.visible_conversations()->empty()) fmt::print("empty list\n");
    }
    cached.push_back(elapsed_ms(start) / kCachedCalls);
  }
  fmt::print("{:<6} {} conversations: first computation {:.1f} ms wall, {:.1f} ms CPU; cached {:.3f} us (medians of {})\n",
             folder, shown, median(first), median(first_cpu), median(cached) * 1000.0, kRuns);
}

// What a change of the mail costs the UI thread before anything is
// regrouped: letting go of the cached unified and folder lists.
void run_change(Vandorelle& state) {
  const auto account_id = state.config.accounts.front().id;
  std::vector<double> wall;
  for (int r = 0; r < kRuns; ++r) {
    state.unified_conversations_cached(account_id);
    state.chosen_folder = "INBOX";
    state.visible_conversations();
    app_logic::state::wait_for_releases();
    const auto start = std::chrono::steady_clock::now();
    state.invalidate_visible_data();
    wall.push_back(elapsed_ms(start));
  }
  app_logic::state::wait_for_releases();
  fmt::print("change of the mail: letting go of the cached lists {:.2f} ms median (medians of {})\n", median(wall),
             kRuns);
}

// The ids of message numbers `pick(i)` for i < kHits, in an order of their own
// (the index answers by rank, not by date or conversation), each string made
// in that order as the search effect makes them.
template <typename Pick>
std::vector<std::string> hit_ids(Pick pick) {
  std::vector<std::size_t> numbers(kHits);
  for (std::size_t i = 0; i < kHits; ++i) numbers[i] = pick(i);
  std::shuffle(numbers.begin(), numbers.end(), std::mt19937_64(11));
  std::vector<std::string> ids;
  ids.reserve(kHits);
  for (auto n : numbers) ids.push_back(fmt::format("<{}@bench.example>", n));
  return ids;
}

// The search as the debounce starts it on the UI thread, and its answer made
// on a thread of its own as the search effect makes it: the ids' strings
// live in that thread's heap arena, and with `on_worker` the conversations
// are cut there too; without, the answer is taken for one cut from a list
// that changed meanwhile, and is cut on the UI thread.
msg::SearchResults search_round(Vandorelle& state, const std::vector<std::string>& ids, bool on_worker,
                                std::vector<double>& start_ms) {
  const auto start = std::chrono::steady_clock::now();
  auto effects = state.update(msg::SearchDebounced{state.search_generation});
  start_ms.push_back(elapsed_ms(start));
  const auto& search = effects.front().as<app_logic::state::Effect::Search>();
  std::optional<msg::SearchResults> answer;
  std::thread([&] {
    answer.emplace(app_logic::effect::search_answer(search, ids));
    if (!on_worker) answer->cut = {};
  }).join();
  return std::move(*answer);
}

// `update` with the answer plus the first visible list after it, the unified
// grouping cached beforehand as typing leaves it. The first round follows a
// change of the mail.
void run_search(Vandorelle& state, const char* label, const std::vector<std::string>& ids, bool on_worker) {
  const auto account_id = state.config.accounts.front().id;
  state.invalidate_visible_data();
  state.update(msg::SearchChanged{"bench", {}});
  std::vector<double> wall;
  std::vector<double> cpu;
  std::vector<double> start_ms;
  std::size_t shown = 0;
  for (int r = 0; r < kSearchRuns; ++r) {
    state.unified_conversations_cached(account_id);
    auto answer = search_round(state, ids, on_worker, start_ms);
    // The last answer's lists are freed between keystrokes, as they are
    // while the user types.
    app_logic::state::wait_for_releases();
    const double cpu_start = thread_cpu_ms();
    const auto start = std::chrono::steady_clock::now();
    state.update(std::move(answer));
    shown = state.visible_conversations()->size();
    wall.push_back(elapsed_ms(start));
    cpu.push_back(thread_cpu_ms() - cpu_start);
  }
  state.update(msg::ClearSearch{});
  app_logic::state::wait_for_releases();
  // The first answer after the mail changed also indexes the unified list.
  const double first = wall.front();
  wall.erase(wall.begin());
  cpu.erase(cpu.begin());
  fmt::print("search {} ({}): {} hits, {} conversations shown: {:.2f} ms median, {:.2f} ms min wall; {:.2f} ms CPU "
             "median ({} rounds; target < {} ms); first answer after a change {:.1f} ms; starting the search "
             "{:.3f} ms median\n",
             label, on_worker ? "cut on the worker" : "cut on the UI thread", ids.size(), shown, median(wall),
             *std::min_element(wall.begin(), wall.end()), median(cpu), wall.size(), kSearchTargetMs, first,
             median(start_ms));
}

}  // namespace

int main() {
  auto account = core::model::Account::create("Bench", {EmailAddress{"me@lindenhof.org", "Me"}}, {});
  Vandorelle state;
  state.config.accounts = {account};
  state.selected_account = 0;
  // The account's cache as a load delivers it: conversations per folder.
  auto per_folder = core::grouping::group_scoped(make_messages(account), account, false);
  for (std::size_t i = 0; i < kTitled; ++i) {
    state.config.custom_titles[per_folder[i * 97].identity_key()] = fmt::format("Renamed {}", i);
  }
  fmt::print("{} messages in {} folder conversations\n", kMessages, per_folder.size());
  state.conversations[account.id] = std::move(per_folder);
  run(state, "INBOX");
  run(state, "Chats");
  run_change(state);
  // Spread over every conversation, and packed into 3,000 of the 5,000.
  const auto spread = hit_ids([](std::size_t i) { return i * 7'919 % kMessages; });
  const auto packed = hit_ids([](std::size_t i) { return i / 3'000 * kCorrespondents + i % 3'000; });
  for (bool on_worker : {true, false}) {
    run_search(state, "spread", spread, on_worker);
    run_search(state, "packed", packed, on_worker);
  }
  return 0;
}
