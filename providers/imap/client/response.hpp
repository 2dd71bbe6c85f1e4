#pragma once
// Typed IMAP server responses, built from one framed response by the
// tokenizer. Keywords are matched without regard to letter case.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "providers/imap/client/tokenizer.hpp"

namespace vandorelle::providers::imap::client {

enum class ResponseStatus : std::uint8_t { Ok, No, Bad, PreAuth, Bye };
// The status word as the client's debug form writes it ("Ok", "Bye", ...).
std::string_view debug_name(ResponseStatus status);

struct ResponseCode {
  std::string name;  // upper-cased, e.g. "UIDNEXT"
  std::string args;  // the rest inside the brackets, as sent
  // The bracket contents as sent ("UIDNEXT 5").
  std::string text() const { return args.empty() ? name : name + " " + args; }
  std::optional<std::uint32_t> number() const;
};

struct StatusText {
  ResponseStatus status = ResponseStatus::Ok;
  std::optional<ResponseCode> code;
  std::optional<std::string> text;  // absent when the server sent none
};

struct TaggedResponse {
  std::string tag;
  StatusText body;
};

struct ContinuationRequest {
  std::string text;
};

struct UntaggedStatus {
  StatusText body;
};

struct ListResponse {
  std::vector<std::string> attributes;   // as sent, backslash included
  std::optional<std::string> delimiter;  // NIL is absent
  std::string name;                      // as sent
};

struct SearchResponse {
  std::vector<std::uint32_t> numbers;
};

struct FetchItem {
  std::string name;  // upper-cased, e.g. "BODY[HEADER]"
  Value value;
};

struct FetchResponse {
  std::uint32_t seq = 0;
  std::optional<std::uint32_t> uid;
  std::optional<std::vector<std::string>> flags;
  std::vector<FetchItem> items;  // everything but UID and FLAGS
};

struct CountResponse {
  enum class Kind : std::uint8_t { Exists, Recent, Expunge };
  Kind kind;
  std::uint32_t number;
};

struct CapabilityResponse {
  std::vector<std::string> names;  // upper-cased
};

// Any other untagged response (FLAGS, STATUS, ENABLED, ...): not used here.
struct OtherResponse {
  std::string keyword;
};

using Response = std::variant<TaggedResponse, ContinuationRequest, UntaggedStatus, ListResponse, SearchResponse,
                              FetchResponse, CountResponse, CapabilityResponse, OtherResponse>;

// Whether a response starting with `line` is a status response (tagged or
// untagged OK, NO, BAD, PREAUTH, BYE) or a continuation request: their text
// is text to the end of the line, so a trailing "{n}" announces no literal.
bool is_text_line(std::string_view first_line);

// Parses one framed response (ending in its line break).
TokenResult<Response> parse_response(std::string_view frame);

}  // namespace vandorelle::providers::imap::client
