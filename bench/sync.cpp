// Account refresh through the IMAP provider against a private mail server
// holding 20,000 messages in INBOX and 5,000 in each of two other folders:
// a first load from an empty cache, a second one with nothing new, one after
// 500 new messages; beside them the protocol floor of the first sync (raw
// header fetch of the same messages, replies only counted).
//
//   bench_sync

#include <fmt/format.h>

#include <filesystem>

#include "bench/support/mail_server.hpp"
#include "providers/imap/client/connect.hpp"
#include "providers/imap/imap_provider.hpp"

namespace {

using namespace vandorelle;
using bench::Clock;

const char* const kFolders[] = {"INBOX", "Work", "Lists"};

double timed_load(providers::imap::ImapProvider& provider, const core::model::Account& account, std::size_t& count) {
  const auto start = Clock::now();
  auto messages = provider.load_messages(account);
  const double seconds = bench::seconds_since(start);
  if (!messages) bench::die(messages.error().to_string());
  count = messages->size();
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

}  // namespace

int main() {
  bench::MailServer server(false);  // no virtual all-mail folder doubling every message
  server.fill("INBOX", 20000, "inbox");
  server.fill("Work", 5000, "work");
  server.fill("Lists", 5000, "lists");

  const auto cache = std::filesystem::temp_directory_path() / fmt::format("vandorelle-bench-sync-{}", getpid());
  std::filesystem::remove_all(cache);
  auto account = core::model::Account::create("Bench", {{"test@localhost", std::nullopt}}, server.plain());
  providers::imap::backend::ImapBackend backend;
  backend.imap = server.plain();
  backend.store_dir = cache;
  auto secret = server.secret();
  backend.credentials = core::provider::make_supplier([secret]() -> core::provider::Result<core::model::AuthSecret> {
    return secret;
  });
  backend.progress = core::sync_progress::make();
  backend.account_id = account.id;
  providers::imap::ImapProvider provider(backend);

  // Dovecot builds its indexes on first access; let both sides meet warm ones.
  const double floor = floor_of_every_folder(server);
  std::size_t count = 0;
  const double first = timed_load(provider, account, count);
  fmt::print("first load from an empty cache: {:.3f} s for {} messages; protocol floor {:.3f} s; ratio {:.2f}x\n",
             first, count, floor, first / floor);
  const double again = timed_load(provider, account, count);
  fmt::print("refresh with nothing new:        {:.3f} s for {} cached messages\n", again, count);
  server.fill("INBOX", 500, "fresh", true);
  const double fresh = timed_load(provider, account, count);
  fmt::print("refresh after 500 new messages:  {:.3f} s ({} messages)\n", fresh, count);
  std::filesystem::remove_all(cache);
  return 0;
}
