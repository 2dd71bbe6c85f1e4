// Header sync of a 20,000-message folder through the session (UID SEARCH ALL,
// then header fetches in chunks of 200) beside the same commands over the
// same kind of connection with the replies read but not parsed: the protocol
// floor. Starts a private mail server and fills its Maildir directly.
//
//   bench_imap [messages]

#include <fmt/format.h>

#include <cstdlib>

#include "bench/support/mail_server.hpp"
#include "providers/imap/client/connect.hpp"

namespace {

using namespace vandorelle::bench;
using namespace vandorelle::providers::imap::client;
using vandorelle::core::model::AuthSecret;
using vandorelle::core::model::ImapConfig;

constexpr std::size_t kChunk = 200;
constexpr int kRounds = 2;

Run through_session(const ImapConfig& config, const AuthSecret& secret) {
  auto session = connect(config, secret);
  if (!session) die(session.error().to_string());
  const auto start = Clock::now();
  const double cpu_start = cpu_seconds();
  auto uids = (*session)->uid_search_all("INBOX");
  if (!uids) die(uids.error().to_string());
  std::size_t bytes = 0;
  for (const auto chunk : chunks(*uids, kChunk)) {
    auto headers = (*session)->uid_fetch_headers("INBOX", chunk);
    if (!headers || headers->size() != chunk.size()) die("header fetch failed");
    for (const auto& h : *headers) bytes += h.raw.size();
  }
  return {seconds_since(start), cpu_seconds() - cpu_start, bytes};
}

void compare(const char* label, const ImapConfig& config, const AuthSecret& secret) {
  auto session = connect(config, secret);
  if (!session) die(session.error().to_string());
  auto uids = (*session)->uid_search_all("INBOX");
  if (!uids) die(uids.error().to_string());
  session->reset();
  through_session(config, secret);  // warm the server's caches for both sides alike
  Run best_session{1e9, 1e9, 0}, best_floor{1e9, 1e9, 0};
  for (int round = 0; round < kRounds; ++round) {
    const Run s = through_session(config, secret);
    const Run f = protocol_floor(config, secret, "INBOX", *uids);
    if (s.seconds < best_session.seconds) best_session = s;
    if (f.seconds < best_floor.seconds) best_floor = f;
  }
  fmt::print("{:<5} {} messages in {} chunks of {}: session {:.3f} s ({:.1f} MB of headers), floor {:.3f} s "
             "({:.1f} MB on the wire), ratio {:.2f}x; client CPU: session {:.3f} s, floor {:.3f} s (best of {})\n",
             label, uids->size(), chunks(*uids, kChunk).size(), kChunk, best_session.seconds,
             best_session.bytes / 1e6, best_floor.seconds, best_floor.bytes / 1e6,
             best_session.seconds / best_floor.seconds, best_session.cpu, best_floor.cpu, kRounds);
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 20000;
  MailServer server;
  const auto fill_start = Clock::now();
  server.fill("INBOX", count, "load");
  fmt::print("filled the Maildir with {} messages in {:.2f} s\n", count, seconds_since(fill_start));
  compare("plain", server.plain(), server.secret());
  compare("tls", server.tls(), server.secret());
  return 0;
}
