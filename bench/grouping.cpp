// Times one group_scoped call on a synthetic mailbox: 100,000 messages from
// 5,000 correspondents (people at webmail and company domains, companies
// writing from role addresses on several domains, multi-party threads,
// mailing lists, a few relay addresses), per folder and unified.

#include "core/grouping.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "core/domain.hpp"

namespace {

using namespace vandorelle::core;
using model::EmailAddress;
using model::Message;

constexpr std::size_t kMessages = 100'000;
constexpr std::size_t kCorrespondents = 5'000;
constexpr std::size_t kCompanies = 250;
constexpr int kRuns = 7;

const char* const kFirstNames[] = {"anna", "bert",  "clara", "dieter", "emma", "felix", "greta", "hugo",
                                   "ida",  "jonas", "karla", "lukas",  "mia",  "noah",  "olga",  "paul"};
const char* const kRoles[] = {"noreply", "no-reply", "billing", "support", "newsletter", "info", "orders", "alerts"};
const char* const kSuffixes[] = {"com", "de", "fr", "co.uk", "nl"};
const char* const kWebmail[] = {"gmail.com", "hotmail.fr", "yahoo.com", "orange.fr", "icloud.com"};
const char* const kFolders[] = {"INBOX", "INBOX", "INBOX", "Archive", "Sent", "Trash", "Projects/2026"};

std::vector<EmailAddress> make_correspondents(std::mt19937_64& rng) {
  std::vector<EmailAddress> out;
  out.reserve(kCorrespondents);
  // Companies: role addresses on one to three domains (some on a mail subdomain).
  for (std::size_t c = 0; out.size() < kCorrespondents / 4 && c < kCompanies; ++c) {
    const std::string brand = fmt::format("brand{}", c);
    const std::size_t domains = 1 + rng() % 3;
    for (std::size_t d = 0; d < domains; ++d) {
      const std::string host = (d == 2 ? "mail." : "") + brand + "." + kSuffixes[(c + d) % 5];
      const std::size_t roles = 1 + rng() % 4;
      for (std::size_t r = 0; r < roles; ++r) {
        out.push_back({fmt::format("{}@{}", kRoles[rng() % 8], host), fmt::format("Brand {} {}", c, r)});
      }
    }
  }
  // People at webmail, at their employer, and a few behind a relay.
  for (std::size_t p = 0; out.size() < kCorrespondents; ++p) {
    const std::string local = fmt::format("{}.{}{}", kFirstNames[p % 16], "person", p);
    std::string address;
    switch (p % 10) {
      case 0:
        address = fmt::format("{}_at_brand{}_com@{}", local, p % kCompanies, domain::PRIVATE_RELAY_DOMAIN);
        break;
      case 1:
      case 2:
      case 3:
        address = fmt::format("{}@brand{}.{}", local, p % kCompanies, kSuffixes[p % 5]);
        break;
      default:
        address = fmt::format("{}@{}", local, kWebmail[p % 5]);
    }
    std::optional<std::string> name;
    if (p % 3 != 0) name = fmt::format("{} Person{}", kFirstNames[p % 16], p);
    out.push_back({std::move(address), std::move(name)});
  }
  return out;
}

std::vector<Message> make_messages(const model::Account& account) {
  std::mt19937_64 rng(42);
  const auto people = make_correspondents(rng);
  const EmailAddress& me = account.own_addresses.front();
  auto someone = [&] { return people[rng() % people.size()]; };
  std::vector<Message> out;
  out.reserve(kMessages);
  for (std::size_t i = 0; i < kMessages; ++i) {
    Message m;
    m.id = fmt::format("<{}@bench.example>", i);
    m.subject = "Subject";
    m.body_text = "Body";
    m.account_id = account.id;
    m.folder = kFolders[rng() % 7];
    m.is_trashed = m.folder == "Trash";
    m.date = DateTime::from_unix(1'700'000'000 + static_cast<std::int64_t>(rng() % 31'536'000),
                                 static_cast<std::int32_t>(rng() % 5) * 3600 - 7200);
    const auto kind = rng() % 100;
    if (kind < 65) {  // received
      m.from = someone();
      m.to = {me};
    } else if (kind < 85) {  // sent
      m.from = me;
      m.to = {someone()};
    } else if (kind < 95) {  // thread with several people
      m.from = someone();
      m.to = {me, someone()};
      m.cc = {someone(), someone()};
    } else {  // list mail that names none of the user's addresses
      m.from = someone();
      m.to = {EmailAddress{"members@lists.example.org", std::nullopt}};
    }
    out.push_back(std::move(m));
  }
  return out;
}

// CPU time of this thread: unlike wall time, it does not count the time the
// thread waited for a core on a busy machine.
double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void run(const char* name, const std::vector<Message>& messages, const model::Account& account, bool unified) {
  std::vector<double> wall;
  std::vector<double> cpu;
  std::size_t conversations = 0;
  for (int r = 0; r < kRuns; ++r) {
    std::vector<Message> input = messages;  // the call consumes its input
    const double cpu_start = thread_cpu_ms();
    const auto start = std::chrono::steady_clock::now();
    auto result = grouping::group_scoped(std::move(input), account, unified);
    const auto end = std::chrono::steady_clock::now();
    cpu.push_back(thread_cpu_ms() - cpu_start);
    wall.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    conversations = result.size();
  }
  const double wall_ms = median(wall);
  fmt::print(
      "{:<10} {} messages -> {} conversations: one call {:.1f} ms wall, {:.1f} ms CPU "
      "(medians of {}), {:.0f} messages/s\n",
      name, messages.size(), conversations, wall_ms, median(cpu), kRuns,
      static_cast<double>(messages.size()) / (wall_ms / 1000.0));
}

}  // namespace

int main() {
  const auto account = model::Account::create("Bench", {EmailAddress{"me@lindenhof.org", "Me"}}, model::ImapConfig{});
  const auto messages = make_messages(account);
  run("per-folder", messages, account, false);
  run("unified", messages, account, true);
  return 0;
}
