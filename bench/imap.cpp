// Header sync of a 20,000-message folder through the session (UID SEARCH ALL,
// then header fetches in chunks of 200) beside the same commands over the
// same kind of connection with the replies read but not parsed: the protocol
// floor. Starts a private mail server and fills its Maildir directly.
//
//   bench_imap [messages]

#include <fcntl.h>
#include <time.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "providers/imap/client/connect.hpp"
#include "providers/imap/client/raw_exchange.hpp"
#include "tls/anchors.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vandorelle::providers::imap::client;
using vandorelle::core::model::AuthSecret;
using vandorelle::core::model::ConnectionSecurity;
using vandorelle::core::model::ImapConfig;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kChunk = 200;
constexpr int kRounds = 2;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_imap: %s\n", what.c_str());
  std::exit(1);
}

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

// Small messages like a real inbox's, every third one seen, straight into cur/.
void fill_maildir(const fs::path& maildir, int count) {
  for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(maildir / sub);
  std::mt19937 random(42);
  const long base = 1'700'000'000;
  for (int i = 0; i < count; ++i) {
    const long t = base + i * 60L;
    std::string msg = fmt::format(
        "From: Sender {} <user{}@example{}.org>\nTo: Test <test@localhost>\nSubject: Load message {} about topic {}\n"
        "Date: {}\nMessage-ID: <load-{}@example.org>\n{}MIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\n\n"
        "Line one of message {}.\nSome filler text {}\n",
        i % 50, i % 50, i % 7, i, random() % 500 + 1, t, i, i % 5 ? fmt::format("In-Reply-To: <load-{}@example.org>\n", i - 1) : "",
        i, random());
    const auto name = fmt::format("{}.M{}P{}.loadgen,S={}:2,{}", t, i, getpid(), msg.size(), i % 3 == 0 ? "S" : "");
    std::ofstream(maildir / "cur" / name, std::ios::binary) << msg;
  }
}

void give_to_mail_user(const fs::path& root) {
  if (geteuid() != 0) return;
  const passwd* pw = getpwnam("dovecot");
  if (!pw) die("no dovecot user");
  chown(root.c_str(), pw->pw_uid, pw->pw_gid);
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    chown(entry.path().c_str(), pw->pw_uid, pw->pw_gid);
  }
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// CPU time of this process: the client's own cost, without the server's.
double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::vector<std::span<const std::uint32_t>> chunks(const std::vector<std::uint32_t>& uids) {
  std::vector<std::span<const std::uint32_t>> out;
  for (std::size_t at = 0; at < uids.size(); at += kChunk) {
    out.emplace_back(uids.data() + at, std::min(kChunk, uids.size() - at));
  }
  return out;
}

struct Run {
  double seconds;
  double cpu;
  std::size_t bytes;
};

Run through_session(const ImapConfig& config, const AuthSecret& secret) {
  auto session = connect(config, secret);
  if (!session) die(session.error().to_string());
  const auto start = Clock::now();
  const double cpu_start = cpu_seconds();
  auto uids = (*session)->uid_search_all("INBOX");
  if (!uids) die(uids.error().to_string());
  std::size_t bytes = 0;
  for (const auto chunk : chunks(*uids)) {
    auto headers = (*session)->uid_fetch_headers("INBOX", chunk);
    if (!headers || headers->size() != chunk.size()) die("header fetch failed");
    for (const auto& h : *headers) bytes += h.raw.size();
  }
  return {seconds_since(start), cpu_seconds() - cpu_start, bytes};
}

// The same commands on the wire as the session sends, replies only counted.
Run protocol_floor(const ImapConfig& config, const AuthSecret& secret, const std::vector<std::uint32_t>& uids) {
  auto raw = RawExchange::open(config, secret);
  if (!raw) die(raw.error().to_string());
  const auto start = Clock::now();
  const double cpu_start = cpu_seconds();
  std::size_t bytes = 0;
  auto step = [&](const std::string& command) {
    auto n = raw->run(command);
    if (!n) die(n.error().to_string());
    bytes += *n;
  };
  step("SELECT \"INBOX\"");
  step("UID SEARCH ALL");
  for (const auto chunk : chunks(uids)) {
    step("SELECT \"INBOX\"");
    step(fmt::format("UID FETCH {} (FLAGS BODY.PEEK[HEADER])", uid_set_text(chunk)));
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
    const Run f = protocol_floor(config, secret, *uids);
    if (s.seconds < best_session.seconds) best_session = s;
    if (f.seconds < best_floor.seconds) best_floor = f;
  }
  fmt::print("{:<5} {} messages in {} chunks of {}: session {:.3f} s ({:.1f} MB of headers), floor {:.3f} s "
             "({:.1f} MB on the wire), ratio {:.2f}x; client CPU: session {:.3f} s, floor {:.3f} s (best of {})\n",
             label, uids->size(), chunks(*uids).size(), kChunk, best_session.seconds, best_session.bytes / 1e6,
             best_floor.seconds, best_floor.bytes / 1e6, best_session.seconds / best_floor.seconds, best_session.cpu,
             best_floor.cpu, kRounds);
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 20000;
  char dir_template[] = "/tmp/vbi.XXXXXX";
  if (!mkdtemp(dir_template)) die("cannot make a temporary directory");
  const std::string dir = dir_template;
  chmod(dir.c_str(), 0711);  // the mail server's own users must reach into it
  const std::uint16_t imap = free_port(), imaps = free_port();
  setenv("IMAP_PORT", std::to_string(imap).c_str(), 1);
  setenv("IMAPS_PORT", std::to_string(imaps).c_str(), 1);
  setenv("SMTP_PORT", std::to_string(free_port()).c_str(), 1);
  setenv("OAUTH_PORT", std::to_string(free_port()).c_str(), 1);
  run_script("start", dir);

  const auto fill_start = Clock::now();
  fill_maildir(fs::path(dir) / "mail/test/Maildir", count);
  give_to_mail_user(fs::path(dir) / "mail/test");
  fmt::print("filled the Maildir with {} messages in {:.2f} s\n", count, seconds_since(fill_start));

  std::ifstream ca(dir + "/tls/cert.pem");
  std::stringstream pem;
  pem << ca.rdbuf();
  vandorelle::tls::replace_anchors_for_testing(pem.str());
  const AuthSecret secret{AuthSecret::Password{"testpass"}};
  compare("plain", ImapConfig{"127.0.0.1", imap, ConnectionSecurity::None, "test"}, secret);
  compare("tls", ImapConfig{"127.0.0.1", imaps, ConnectionSecurity::Tls, "test"}, secret);

  run_script("stop", dir);
  fs::remove_all(dir);
  return 0;
}
