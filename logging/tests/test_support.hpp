#pragma once
// Test helpers: a temporary directory and running code in a forked child with
// its own environment and captured output, for code that installs
// process-wide state (the logger, the crash handlers) or ends the process.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/temp_dir.hpp"

namespace vandorelle::logging::testing {

using TempDir = vandorelle::testing::TempDir;

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::set<std::string> file_names(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

struct EnvChange {
  const char* name;
  const char* value;  // nullptr: unset
};

struct ChildResult {
  int status = 0;
  std::string out;
  std::string err;

  bool exited_with(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
  bool killed_by(int signal) const { return WIFSIGNALED(status) && WTERMSIG(status) == signal; }
};

inline std::string read_stream(std::FILE* file) {
  std::rewind(file);
  std::string text;
  char buf[4096];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) text.append(buf, n);
  std::fclose(file);
  return text;
}

// Runs body in a forked child whose standard output and error are captured;
// the child exits with 0 when body returns.
inline ChildResult run_in_child(const std::function<void()>& body, std::initializer_list<EnvChange> env = {}) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(::fileno(out), STDOUT_FILENO);
    ::dup2(::fileno(err), STDERR_FILENO);
    for (const EnvChange& change : env) {
      if (change.value == nullptr) {
        ::unsetenv(change.name);
      } else {
        ::setenv(change.name, change.value, 1);
      }
    }
    try {
      body();
    } catch (...) {
      ::_exit(99);  // never back into the test framework, which would run on in the child
    }
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(0);
  }
  ChildResult result;
  ::waitpid(pid, &result.status, 0);
  result.out = read_stream(out);
  result.err = read_stream(err);
  return result;
}

}  // namespace vandorelle::logging::testing
