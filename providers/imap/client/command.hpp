#pragma once
// Writing commands: tags, quoted-string arguments and the synchronizing
// literal announcement.

#include <cstdint>
#include <string>
#include <string_view>

#include "providers/imap/client/imap_error.hpp"

namespace vandorelle::providers::imap::client {

// Tags "A1", "A2", ... for the commands of one connection.
class TagGenerator {
 public:
  std::string next();

 private:
  std::uint64_t count_ = 0;
};

// An IMAP quoted string: backslash before every backslash and double quote,
// double quotes around. A CR or LF in `text` is refused (LF looked for first).
ImapResult<std::string> quoted(std::string_view text);

// "{n}": announces a synchronizing literal of `size` bytes.
std::string literal_announcement(std::uint64_t size);

// The line that goes on the wire for a command: tag, space, text, CR LF.
std::string command_line(std::string_view tag, std::string_view text);

}  // namespace vandorelle::providers::imap::client
