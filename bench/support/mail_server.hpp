#pragma once
// A private mail server for benchmarks: started on free loopback ports in a
// temporary folder, its Maildirs filled directly (no server involved), and
// stopped again when the value goes.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/model.hpp"

namespace vandorelle::bench {

using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const std::string& what);
double seconds_since(Clock::time_point start);
// CPU time of this process: the client's own cost, without the server's.
double cpu_seconds();
std::vector<std::span<const std::uint32_t>> chunks(const std::vector<std::uint32_t>& uids, std::size_t size);

struct Run {
  double seconds = 0;
  double cpu = 0;
  std::size_t bytes = 0;
};

// The header sync of one folder as raw commands on the wire (SELECT, UID
// SEARCH ALL, then UID FETCH per chunk of 200), replies only counted: what
// any client must at least spend on the same exchange.
Run protocol_floor(const core::model::ImapConfig& config, const core::model::AuthSecret& secret,
                   const std::string& folder, const std::vector<std::uint32_t>& uids);

class MailServer {
 public:
  // `virtual_all`: also serve the virtual \\All folder over every mailbox.
  explicit MailServer(bool virtual_all = true);
  ~MailServer();
  MailServer(const MailServer&) = delete;
  MailServer& operator=(const MailServer&) = delete;

  core::model::ImapConfig plain() const;
  core::model::ImapConfig tls() const;
  core::model::AuthSecret secret() const;

  // Writes `count` small messages (every third one seen) into the folder's
  // Maildir ("INBOX" or a top-level folder name), ids "<prefix>-<n>@example.org";
  // `fresh` puts them in new/ as mail that has just arrived.
  void fill(const std::string& folder, int count, const std::string& prefix, bool fresh = false);

 private:
  std::filesystem::path maildir(const std::string& folder) const;
  std::filesystem::path dir_;
  std::uint16_t imap_ = 0, imaps_ = 0;
};

}  // namespace vandorelle::bench
