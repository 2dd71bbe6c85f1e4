/*
 * Runs a throwaway mail server through a shell script, writes messages straight into its Maildirs
 * and times a bare IMAP exchange to compare clients against. The constructor picks ports, exports
 * them to the environment, starts the script and then loads the certificate found in the server's
 * folder; the destructor stops the server and deletes that folder. Failures that are checked end
 * the process through die(), so callers get no error values.
 */
#include "bench/support/mail_server.hpp"

#include <netinet/in.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "providers/imap/client/raw_exchange.hpp"
#include "providers/imap/client/session.hpp"
#include "tls/anchors.hpp"

namespace vandorelle::bench {
namespace {

namespace fs = std::filesystem;

// Binding to port 0 lets the kernel choose an unused loopback port, which getsockname() then reads
// back. The socket is closed so that the server can bind the number itself.
std::uint16_t free_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

// Waits for the script to exit and accepts only exit status 0; death by a signal also counts as
// failure. The child inherits this process's environment, which is how the ports reach it.
void run_script(const std::string& action, const std::string& dir) {
  const std::string script = std::string(VANDORELLE_SUPPORT_DIR) + "/mailserver.sh";
  std::vector<char*> argv = {const_cast<char*>(script.c_str()), const_cast<char*>(action.c_str()),
                             const_cast<char*>(dir.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, script.c_str(), nullptr, nullptr, argv.data(), environ) != 0) die("cannot run " + script);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die("mailserver.sh " + action + " failed");
}

// Only root can hand files to another user, so any other user leaves the ownership as it is. The
// iterator does not yield the root folder itself, hence the separate chown before the loop.
void give_to_mail_user(const fs::path& root) {
  if (geteuid() != 0) return;
  const passwd* pw = getpwnam("dovecot");
  if (!pw) die("no dovecot user");
  if (chown(root.c_str(), pw->pw_uid, pw->pw_gid) != 0) die("chown failed");
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (chown(entry.path().c_str(), pw->pw_uid, pw->pw_gid) != 0) die("chown failed");
  }
}

}  // namespace

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench: %s\n", what.c_str());
  std::exit(1);
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The spans point into `uids`, which must outlive them and not be resized. `size` must be above
// zero or the loop never advances. With 450 UIDs and a size of 200 the spans hold 200, 200 and 50;
// an empty list gives none.
std::vector<std::span<const std::uint32_t>> chunks(const std::vector<std::uint32_t>& uids, std::size_t size) {
  std::vector<std::span<const std::uint32_t>> out;
  for (std::size_t at = 0; at < uids.size(); at += size) {
    out.emplace_back(uids.data() + at, std::min(size, uids.size() - at));
  }
  return out;
}

Run protocol_floor(const core::model::ImapConfig& config, const core::model::AuthSecret& secret,
                   const std::string& folder, const std::vector<std::uint32_t>& uids) {
  using providers::imap::client::RawExchange;
  auto raw = RawExchange::open(config, secret);
  if (!raw) die(raw.error().to_string());
  // The clocks start after the connection is open, so connecting and logging in stay out of the
  // figures.
  const auto start = Clock::now();
  const double cpu_start = cpu_seconds();
  Run run;
  auto step = [&](const std::string& command) {
    auto n = raw->run(command);
    if (!n) die(n.error().to_string());
    run.bytes += *n;
  };
  const std::string select = "SELECT \"" + folder + "\"";
  step(select);
  // Sent for its cost alone: the UIDs fetched below come from the caller, not from this reply.
  step("UID SEARCH ALL");
  for (const auto chunk : chunks(uids, 200)) {
    // PEEK keeps the fetch from marking messages as seen, so a run leaves the flags as they were
    // for the next one.
    step(fmt::format("UID FETCH {} (FLAGS BODY.PEEK[HEADER])", providers::imap::client::uid_set_ranges(chunk)));
  }
  run.seconds = seconds_since(start);
  run.cpu = cpu_seconds() - cpu_start;
  return run;
}

MailServer::MailServer(bool virtual_all) {
  // mkdtemp() replaces the X's in place, so this has to be a writable array.
  char dir_template[] = "/tmp/vbm.XXXXXX";
  if (!mkdtemp(dir_template)) die("cannot make a temporary directory");
  dir_ = dir_template;
  chmod(dir_.c_str(), 0711);  // the mail server's own users must reach into it
  imap_ = free_port();
  imaps_ = free_port();
  // The variables must be set before the script starts. They stay set in this process, so the stop
  // script inherits them too.
  setenv("IMAP_PORT", std::to_string(imap_).c_str(), 1);
  setenv("IMAPS_PORT", std::to_string(imaps_).c_str(), 1);
  setenv("SMTP_PORT", std::to_string(free_port()).c_str(), 1);
  setenv("OAUTH_PORT", std::to_string(free_port()).c_str(), 1);
  setenv("MAIL_VIRTUAL_ALL", virtual_all ? "1" : "0", 1);
  run_script("start", dir_);
  // The folder began empty, so the certificate exists only once the start script has run.
  std::ifstream ca(dir_ / "tls/cert.pem");
  std::stringstream pem;
  pem << ca.rdbuf();
  tls::replace_anchors_for_testing(pem.str());
}

MailServer::~MailServer() {
  run_script("stop", dir_);
  fs::remove_all(dir_);
}

core::model::ImapConfig MailServer::plain() const {
  return {"127.0.0.1", imap_, core::model::ConnectionSecurity::None, "test"};
}
core::model::ImapConfig MailServer::tls() const {
  return {"127.0.0.1", imaps_, core::model::ConnectionSecurity::Tls, "test"};
}
core::model::AuthSecret MailServer::secret() const {
  return core::model::AuthSecret{core::model::AuthSecret::Password{"testpass"}};
}

// Follows the Maildir++ layout: INBOX is the top folder itself, and a folder such as Archive is
// its subfolder ".Archive".
fs::path MailServer::maildir(const std::string& folder) const {
  fs::path root = dir_ / "mail/test/Maildir";
  return folder == "INBOX" ? root : root / ("." + folder);
}

void MailServer::fill(const std::string& folder, int count, const std::string& prefix, bool fresh) {
  const fs::path box = maildir(folder);
  for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(box / sub);
  // The fixed seed and base time make equal calls write equal messages. Repeating a call in the
  // same process with the same folder, prefix and `fresh` therefore overwrites the earlier files;
  // another prefix adds to them.
  std::mt19937 random(42);
  const long base = 1'700'000'000;
  for (int i = 0; i < count; ++i) {
    const long t = base + i * 60L;
    std::string msg = fmt::format(
        "From: Sender {} <user{}@example{}.org>\nTo: Test <test@localhost>\nSubject: Load message {} about topic {}\n"
        "Date: {}\nMessage-ID: <{}-{}@example.org>\nMIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\n\n"
        "Line one of message {}.\nSome filler text {}\n",
        i % 50, i % 50, i % 7, i, random() % 500 + 1, t, prefix, i, i, random());
    // S= records the file size in the name. The part after ":2," holds the flags, with S for seen,
    // so messages 0, 3 and 6 are read; mail in new/ carries no such suffix.
    const auto name = fmt::format("{}.M{}P{}.{},S={}{}", t, i, getpid(), prefix, msg.size(),
                                  fresh ? "" : (i % 3 == 0 ? ":2,S" : ":2,"));
    std::ofstream(box / (fresh ? "new" : "cur") / name, std::ios::binary) << msg;
  }
  // Covers the whole tree of the user, since create_directories() may also have made the parent
  // folders.
  give_to_mail_user(dir_ / "mail/test");
}

}  // namespace vandorelle::bench
