/*
 * Starts the scripted server as a child process and ties its life to the object. The constructor
 * creates a log file, passes its path on the command line and waits on a pipe for the port number.
 * The child writes the log, and `transcript()` reads whatever it holds at that moment. The
 * destructor ends the child before it deletes the log.
 */
#include "mailer/tests/smtp_peer.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace vandorelle::mailer::testing {

FakeSmtpServer::FakeSmtpServer(const Options& options) {
  char tmpl[] = "/tmp/smtp-fake-XXXXXX";
  // mkstemp creates the file and so reserves the name; the descriptor itself is not needed.
  int log_fd = mkstemp(tmpl);
  if (log_fd < 0) throw std::runtime_error("mkstemp failed");
  ::close(log_fd);
  log_path_ = tmpl;

  std::vector<std::string> args = {"/usr/bin/python3", std::string(VANDORELLE_SUPPORT_DIR) + "/smtp_fake.py", "--log",
                                   log_path_};
  for (const auto& ext : options.extensions) {
    args.insert(args.end(), {"--ext", ext});
  }
  if (const char* dir = std::getenv("VANDORELLE_TEST_MAIL_DIR")) {
    args.insert(args.end(), {"--cert", std::string(dir) + "/tls/cert.pem", "--key", std::string(dir) + "/tls/key.pem"});
  }
  if (options.implicit_tls) args.emplace_back("--implicit-tls");
  std::vector<char*> argv;
  // These pointers lead into the strings of `args`, which must not change until the child has been
  // spawned.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  // posix_spawn returns its error code directly instead of setting errno.
  int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) throw std::runtime_error("could not start smtp_fake.py");
  FILE* f = fdopen(out[0], "r");
  unsigned port = 0;
  // This blocks until the child prints its port. The parent has closed its own write end, so a
  // child that exits early gives end of file and an exception, not a hang.
  if (std::fscanf(f, "%u", &port) != 1) throw std::runtime_error("smtp_fake.py printed no port");
  std::fclose(f);
  port_ = static_cast<std::uint16_t>(port);
}

FakeSmtpServer::~FakeSmtpServer() {
  // The guard matters because kill with a pid of -1 would signal every process the user may
  // signal.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Reaps the child, so no zombie stays behind.
    waitpid(pid_, nullptr, 0);
  }
  std::remove(log_path_.c_str());
}

std::string FakeSmtpServer::transcript() const {
  std::ifstream in(log_path_);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace vandorelle::mailer::testing
