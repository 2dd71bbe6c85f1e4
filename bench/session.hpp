#pragma once
// A reading session in the real program: conversations opened one after
// another as the user does, with the memory of the main and the web process
// along the way.

#include <filesystem>
#include <string>

namespace vandorelle::bench {

// Starts `program` (its account's cache already written, the page dump
// going to `dump`), waits for the list (`newest_sender` shown), opens
// `conversations` conversations in list order and prints the main and web
// process's RSS and PSS after the first, the 50th and the last. Returns the
// exit status for the bench.
int run_session(const std::string& program, const std::filesystem::path& dump, const std::string& newest_sender,
                int conversations);

}  // namespace vandorelle::bench
