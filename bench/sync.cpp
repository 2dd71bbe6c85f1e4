// Account refresh through the IMAP provider against a private mail server
// holding 20,000 messages in INBOX and 5,000 in each of two other folders,
// beside two anchors on the same content in the same run: the protocol floor
// of the first sync (raw header fetch of the same messages, replies only
// counted) and mbsync (isync, with "FSync no") pulling the same folders into
// Maildirs. Rounds are interleaved; figures are medians [min-max].
//
//   bench_sync [rounds]

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>
#include <thread>
#include <vector>

#include "bench/support/mail_server.hpp"
#include "providers/imap/client/connect.hpp"
#include "providers/imap/imap_provider.hpp"

namespace {

using namespace vandorelle;
using bench::Clock;
namespace fs = std::filesystem;

const char* const kFolders[] = {"INBOX", "Work", "Lists"};

// Both clients wait this long before a re-run: mbsync trusts a Maildir's
// modification time only once a second has passed since its last change,
// and re-scans the folder before that.
constexpr auto kPauseBeforeRerun = std::chrono::milliseconds(1500);

struct Figures {
  std::vector<double> values;
  double median() const {
    auto sorted = values;
    std::ranges::sort(sorted);
    return sorted[sorted.size() / 2];
  }
  std::string text() const {
    auto [low, high] = std::ranges::minmax(values);
    return fmt::format("{:.3f} s [{:.3f}-{:.3f}]", median(), low, high);
  }
};

// This process's CPU time over every load: the client's own cost, apart from
// waiting on the server and the disk.
double load_cpu = 0;

// A load as the application asks for it: told the cache version of the
// messages it already holds (none at first), so that a cache nothing was
// written to is not read again. `known` becomes the version answered.
double timed_load(providers::imap::ImapProvider& provider, const core::model::Account& account, std::size_t& count,
                  std::optional<std::uint64_t>& known) {
  const auto start = Clock::now();
  const double cpu = bench::cpu_seconds();
  auto loaded = provider.reload_messages(account, known);
  const double seconds = bench::seconds_since(start);
  load_cpu += bench::cpu_seconds() - cpu;
  if (!loaded) bench::die(loaded.error().to_string());
  if (loaded->messages) count = loaded->messages->size();
  known = loaded->version;
  return seconds;
}

double floor_of_every_folder(const bench::MailServer& server) {
  double total = 0;
  for (const char* folder : kFolders) {
    auto session = providers::imap::client::connect(server.plain(), server.secret());
    if (!session) bench::die(session.error().to_string());
    auto uids = (*session)->uid_search_all(folder);
    if (!uids) bench::die(uids.error().to_string());
    total += bench::protocol_floor(server.plain(), server.secret(), folder, *uids).seconds;
  }
  return total;
}

providers::imap::ImapProvider provider_for(const bench::MailServer& server, const core::model::Account& account,
                                           const fs::path& cache) {
  providers::imap::backend::ImapBackend backend;
  backend.imap = server.plain();
  backend.store_dir = cache;
  auto secret = server.secret();
  backend.credentials = core::provider::make_supplier([secret]() -> core::provider::Result<core::model::AuthSecret> {
    return secret;
  });
  backend.progress = core::sync_progress::make();
  backend.account_id = account.id;
  return providers::imap::ImapProvider(backend);
}

// mbsync pulling every folder into Maildirs under `dir`, with its own
// configuration file there; "FSync no" so that it does not wait on the disk.
class Mbsync {
 public:
  Mbsync(const bench::MailServer& server, fs::path dir) : dir_(std::move(dir)) {
    fs::create_directories(dir_ / "mail");
    const auto config = server.plain();
    const auto& password = std::get<core::model::AuthSecret::Password>(server.secret().value).password;
    std::ofstream(dir_ / "mbsyncrc") << fmt::format(
        "FSync no\n\n"
        "IMAPAccount bench\nHost {}\nPort {}\nUser {}\nPass {}\nSSLType None\nAuthMechs LOGIN\n\n"
        "IMAPStore bench-far\nAccount bench\n\n"
        "MaildirStore bench-near\nPath {}/\nInbox {}/INBOX\nSubFolders Verbatim\n\n"
        "Channel bench\nFar :bench-far:\nNear :bench-near:\nPatterns *\nCreate Near\nSync Pull\n"
        "SyncState *\n",
        config.host, config.port, config.username, password, (dir_ / "mail").string(),
        (dir_ / "mail").string());
  }
  double run() const {
    const auto start = Clock::now();
    const std::string command = fmt::format("mbsync -q -c '{}' -a", (dir_ / "mbsyncrc").string());
    if (std::system(command.c_str()) != 0) bench::die("mbsync failed: " + command);
    return bench::seconds_since(start);
  }

 private:
  fs::path dir_;
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
  bench::MailServer server(false);  // no virtual all-mail folder doubling every message
  server.fill("INBOX", 20000, "inbox");
  server.fill("Work", 5000, "work");
  server.fill("Lists", 5000, "lists");
  const bool have_mbsync = std::system("command -v mbsync >/dev/null") == 0;
  if (!have_mbsync) fmt::print("mbsync not found (Debian's isync): its columns are left out\n");

  const auto scratch = fs::temp_directory_path() / fmt::format("vandorelle-bench-sync-{}", getpid());
  auto account = core::model::Account::create("Bench", {{"test@localhost", std::nullopt}}, server.plain());
  // Dovecot builds its indexes on first access; let every side meet warm ones.
  floor_of_every_folder(server);
  Figures floor, first, first_cpu, mb_first, again, mb_again;
  std::size_t count = 0;
  for (int round = 0; round < rounds; ++round) {
    fs::remove_all(scratch);
    floor.values.push_back(floor_of_every_folder(server));
    auto provider = provider_for(server, account, scratch / "cache");
    load_cpu = 0;
    std::optional<std::uint64_t> known;
    first.values.push_back(timed_load(provider, account, count, known));
    first_cpu.values.push_back(load_cpu);
    std::this_thread::sleep_for(kPauseBeforeRerun);
    again.values.push_back(timed_load(provider, account, count, known));
    if (have_mbsync) {
      Mbsync mbsync(server, scratch / "mbsync");
      mb_first.values.push_back(mbsync.run());
      std::this_thread::sleep_for(kPauseBeforeRerun);
      mb_again.values.push_back(mbsync.run());
    }
  }
  fmt::print("first sync of {} messages:  ours {}; protocol floor {}; ratio to the floor {:.2f}x (target <= 1.5x)\n",
             count, first.text(), floor.text(), first.median() / floor.median());
  fmt::print("  ours in CPU time (every thread of this process): {} (target <= 0.4 s for 30,000)\n",
             first_cpu.text());
  if (have_mbsync) {
    fmt::print("  mbsync (FSync no) {}; ours / mbsync {:.2f}x (target < 1)\n", mb_first.text(),
               first.median() / mb_first.median());
  }
  fmt::print("refresh with nothing new, each client after a {} ms pause: ours {}", kPauseBeforeRerun.count(),
             again.text());
  if (have_mbsync) {
    fmt::print("; mbsync {}; ours / mbsync {:.2f}x (target <= 1)", mb_again.text(), again.median() / mb_again.median());
  }
  fmt::print("\n");

  auto provider = provider_for(server, account, scratch / "cache");
  server.fill("INBOX", 500, "fresh", true);
  std::optional<std::uint64_t> known;
  const double fresh = timed_load(provider, account, count, known);
  fmt::print("refresh after 500 new messages: {:.3f} s ({} messages)\n", fresh, count);
  fs::remove_all(scratch);
  return 0;
}
