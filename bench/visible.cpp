// Times the visible conversation list of an account with 100,000 cached
// messages in 5,000 conversations, for one folder and for the unified view:
// the first computation after a change, and the cached answer that every
// render of the list and the chat pane asks for.

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "app-logic/state/vandorelle.hpp"
#include "core/grouping.hpp"

namespace {

using namespace vandorelle;
using app_logic::state::Vandorelle;
using core::model::EmailAddress;
using core::model::Message;

constexpr std::size_t kMessages = 100'000;
constexpr std::size_t kCorrespondents = 5'000;
constexpr std::size_t kTitled = 50;  // conversations the user renamed
constexpr int kRuns = 7;
constexpr int kCachedCalls = 10'000;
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
  return 0;
}
