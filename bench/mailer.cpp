// Building and formatting outgoing messages: a short reply, and replies with
// a large binary (base64) or text (quoted-printable) attachment.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "mailer/builder.hpp"

namespace {

using vandorelle::mailer::OutgoingMessage;

// The base message of all three benchmarks. Its sender name, subject and body hold non-ASCII
// characters, so none of them can go out as bare ASCII, and `references` ends with the same id as
// `in_reply_to`.
OutgoingMessage reply() {
  auto m = OutgoingMessage::create({"me@home.example", "Zoë Example"},
                                   {{"you@work.example", "You"}, {"other@work.example", std::nullopt}},
                                   "Re: Café on Thursday?", "Sounds good — see you at noon.\n\n> Are you free?\n");
  m.in_reply_to = "<parent@work.example>";
  m.references = {"<root@work.example>", "<parent@work.example>"};
  return m;
}

std::filesystem::path attachment_file(const std::string& name, const std::string& bytes) {
  auto path = std::filesystem::temp_directory_path() / ("bench-mailer-" + std::to_string(getpid()) + "-" + name);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the path is used.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

void run(benchmark::State& state, const OutgoingMessage& m) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto built = vandorelle::mailer::build_message(m);
    auto raw = built->formatted();
    bytes = raw.size();
    benchmark::DoNotOptimize(raw);
  }
  // Each iteration builds the same message, so the size of the last one times the iterations
  // stands for the total.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["message_bytes"] = static_cast<double>(bytes);
}

void BM_BuildReply(benchmark::State& state) { run(state, reply()); }

void BM_BuildWithBinaryAttachment(benchmark::State& state) {
  std::string data(static_cast<std::size_t>(state.range(0)), '\0');
  // Multiplying by 131 alone would repeat every 256 bytes; `i >> 7` shifts the pattern by one
  // every 128. Bytes 0, 1 and 2 are 0, 131 and 6 (262 mod 256), and byte 128 is 129 rather than
  // 128.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 + (i >> 7));
  auto m = reply();
  m.attachments = {attachment_file("photo.jpg", data)};
  run(state, m);
  // The message holds only the path, so the file has to stay until `run` has finished.
  std::filesystem::remove(m.attachments[0]);
}

void BM_BuildWithTextAttachment(benchmark::State& state) {
  std::string data;
  // Whole lines are added, so the text ends less than one line past the requested size; the size
  // so far serves as a distinct id.
  while (data.size() < static_cast<std::size_t>(state.range(0))) {
    data += "2026-12-14T10:11:12Z level=info msg=\"request served\" path=/api/items?id=" +
            std::to_string(data.size()) + " status=200 duration_ms=12\n";
  }
  auto m = reply();
  m.attachments = {attachment_file("server.log", data)};
  run(state, m);
  std::filesystem::remove(m.attachments[0]);
}

BENCHMARK(BM_BuildReply);
BENCHMARK(BM_BuildWithBinaryAttachment)->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildWithTextAttachment)->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
