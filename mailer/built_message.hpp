#pragma once
// A built Internet message: ordered headers, a single or multipart body and
// the SMTP envelope. Everything random (date, ids, boundary) is fixed when
// the message is built, so formatting it twice yields the same bytes: the
// copy kept in Sent and the delivered copy are identical.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vandorelle::mailer {

struct Header {
  std::string name;
  std::string value;  // already encoded and folded for the wire
};

// Headers in the order in which they were first set.
class HeaderList {
 public:
  // Replaces the value in place when the header is already set.
  void set(std::string name, std::string value);
  const std::string* find(std::string_view name) const;
  const std::vector<Header>& entries() const { return entries_; }

 private:
  std::vector<Header> entries_;
};

struct BodyPart {
  HeaderList headers;
  std::string content;  // encoded, CRLF line ends
};

struct Envelope {
  std::string from;
  std::vector<std::string> to;  // To recipients, then Cc recipients
};

struct BuiltMessage {
  HeaderList headers;
  std::string body;                   // single part: encoded content
  std::optional<std::string> boundary;  // set for a multipart/mixed body
  std::vector<BodyPart> parts;
  Envelope envelope;

  // The message as it goes on the wire (CRLF line ends).
  std::string to_string() const;
  std::vector<std::uint8_t> formatted() const;
};

}  // namespace vandorelle::mailer
