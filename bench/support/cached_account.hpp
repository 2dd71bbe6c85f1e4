#pragma once
// One account whose cache holds a realistic mailbox, for the benchmarks that
// start the real program: its configuration, its keyring password and its
// cached messages, in the data folder that VANDORELLE_DATA_DIR names.

#include <cstddef>
#include <optional>
#include <string>

namespace vandorelle::bench {

// `count` messages from the bench corpus' senders, a minute apart, with
// log-normal body sizes (median about 2.7 KB), one in ten with an HTML body.
// The account's server is a closed local port, so its full load fails at
// once. Returns the display name of the newest message's sender, which the
// list shows once drawn; nothing on failure.
std::optional<std::string> make_cached_account(std::size_t count);

}  // namespace vandorelle::bench
