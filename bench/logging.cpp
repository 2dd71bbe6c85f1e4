// Cost of logging on the emitting thread: formatting a line, an event that
// the filter drops, and a written event (console to /dev/null, day file
// through the queue). The figures are printed on standard error.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "logging/init.hpp"
#include "logging/line_format.hpp"
#include "logging/log.hpp"

namespace {

using namespace vandorelle::logging;

void BM_FormatLine(benchmark::State& state) {
  const Field fields[] = {{"account", "user@example.org"}, {"folder", "INBOX"}, {"count", 1234}};
  for (auto _ : state) {
    std::string line;
    StringOut out{line};
    write_line(out, LineParts{1'797'243'072'123'456, Level::Info, "vandorelle_providers::imap::store",
                              "synced folder", fields},
               true);
    benchmark::DoNotOptimize(line);
  }
}
BENCHMARK(BM_FormatLine);

void BM_EmitFilteredOut(benchmark::State& state) {
  for (auto _ : state) debug("vandorelle_providers::imap::store", "synced folder", {{"count", 1234}});
}
BENCHMARK(BM_EmitFilteredOut)->Threads(1)->Threads(4);

void BM_EmitWritten(benchmark::State& state) {
  for (auto _ : state) {
    info("vandorelle_providers::imap::store", "synced folder",
         {{"account", "user@example.org"}, {"folder", "INBOX"}, {"count", 1234}});
  }
}
BENCHMARK(BM_EmitWritten)->Threads(1)->Threads(4);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Log lines go to /dev/null on standard output; the figures to standard error.
  ::dup2(::open("/dev/null", O_WRONLY), STDOUT_FILENO);
  char dir_template[] = "/tmp/bench-logging-XXXXXX";
  const std::filesystem::path dir = ::mkdtemp(dir_template);
  ::setenv("NO_COLOR", "", 1);
  auto guard = init(dir);
  benchmark::ConsoleReporter reporter;
  reporter.SetOutputStream(&std::cerr);
  reporter.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  guard.reset();
  std::filesystem::remove_all(dir);
  return 0;
}
