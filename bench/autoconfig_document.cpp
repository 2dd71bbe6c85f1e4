// Reading autoconfiguration documents: a typical one, and the largest one
// discovery accepts (1 MiB), filled with servers that are passed over.
#include <benchmark/benchmark.h>

#include <string>

#include "providers/autoconfig/document.hpp"

namespace {

using vandorelle::providers::autoconfig::read_document;

// Both elements are complete, so repeating the block keeps the XML well formed. The string is
// built during static initialisation and read only once the benchmarks run from main.
const std::string kServers =
    R"(<incomingServer type="imap"><hostname>imap.example.com</hostname><port>993</port><socketType>SSL</socketType>
       <username>%EMAILADDRESS%</username><authentication>password-cleartext</authentication></incomingServer>
       <outgoingServer type="smtp"><hostname>smtp.example.com</hostname><port>587</port>
       <socketType>STARTTLS</socketType></outgoingServer>)";

std::string document(size_t target_size) {
  std::string xml = R"(<?xml version="1.0"?><clientConfig version="1.1"><emailProvider id="example.com">)";
  while (xml.size() + kServers.size() < target_size) xml += kServers;
  return xml + "</emailProvider></clientConfig>";
}

void typical(benchmark::State& state) {
  const std::string xml = document(1);
  // The document is built outside the timed loop, and DoNotOptimize keeps the compiler from
  // dropping a call whose result is unused.
  for (auto _ : state) benchmark::DoNotOptimize(read_document(xml));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(typical);

void largest_accepted(benchmark::State& state) {
  const std::string xml = document(1024 * 1024);
  for (auto _ : state) benchmark::DoNotOptimize(read_document(xml));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(largest_accepted);

}  // namespace

BENCHMARK_MAIN();
