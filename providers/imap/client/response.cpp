/*
 * Turns one framed server response into a typed value by recursive descent over a single
 * Tokenizer. parse_response looks at the first character: '+' is a continuation, '*' goes to
 * untagged, and anything else to tagged. From there the helpers hand the same tokenizer on, so
 * each has to stop where its caller expects to go on reading, and a helper's error is passed up
 * unchanged. The response reader also calls is_text_line before a response is complete, to learn
 * how its first line must be framed.
 */
#include "providers/imap/client/response.hpp"

#include <charconv>

namespace vandorelle::providers::imap::client {
namespace {

// Changes ASCII letters and leaves other bytes alone, so the result does not depend on the locale.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// An empty result is no error in itself: untagged goes on to try its keywords, while tagged
// rejects the line.
std::optional<ResponseStatus> status_of(std::string_view word) {
  const std::string w = upper(word);
  if (w == "OK") return ResponseStatus::Ok;
  if (w == "NO") return ResponseStatus::No;
  if (w == "BAD") return ResponseStatus::Bad;
  if (w == "PREAUTH") return ResponseStatus::PreAuth;
  if (w == "BYE") return ResponseStatus::Bye;
  return std::nullopt;
}

// Codes whose value the session uses: a value that is not a 32-bit number
// must fail the response rather than read as "absent".
TokenResult<void> check_number(const ResponseCode& code) {
  if (code.name != "UIDVALIDITY" && code.name != "UIDNEXT") return {};
  Tokenizer t(code.args);
  if (auto n = t.number32(); !n) return std::unexpected(n.error());
  return t.end();
}

// Shared by tagged and untagged statuses, called with the status word already read. Spaces are
// skipped in loops because there may be none, as in a bare "OK" before the line break, or several.
TokenResult<StatusText> status_text(Tokenizer& t, ResponseStatus status) {
  StatusText out{status, std::nullopt, std::nullopt};
  while (t.skip(' ')) {
  }
  if (t.peek('[')) {
    auto inside = t.bracketed();
    if (!inside) return std::unexpected(inside.error());
    // With no space, sp is npos and substr takes the whole contents: "ALERT" gives a name and
    // empty args, "UIDNEXT 5" gives UIDNEXT and "5".
    const auto sp = inside->find(' ');
    out.code = ResponseCode{upper(inside->substr(0, sp)),
                            sp == std::string_view::npos ? std::string() : std::string(inside->substr(sp + 1))};
    if (auto checked = check_number(*out.code); !checked) return std::unexpected(checked.error());
    while (t.skip(' ')) {
    }
  }
  const std::string_view text = t.rest_of_line();
  if (!text.empty()) out.text = std::string(text);
  return out;
}

TokenResult<std::vector<std::string>> atom_list(Tokenizer& t) {
  auto v = t.value();
  if (!v) return std::unexpected(v.error());
  if (v->kind != Value::Kind::List) return std::unexpected("expected a list");
  std::vector<std::string> out;
  out.reserve(v->items.size());
  for (auto& item : v->items) {
    // Number is let through beside Atom so that a word of digits is kept by its text; nested lists
    // and NIL fail the whole response.
    if (item.kind != Value::Kind::Atom && item.kind != Value::Kind::Number) {
      return std::unexpected("expected an atom in a list");
    }
    out.push_back(std::move(item.text));
  }
  return out;
}

TokenResult<Response> list_response(Tokenizer& t) {
  ListResponse out;
  if (auto sp = t.space(); !sp) return std::unexpected(sp.error());
  auto attributes = atom_list(t);
  if (!attributes) return std::unexpected(attributes.error());
  out.attributes = std::move(*attributes);
  if (auto sp = t.space(); !sp) return std::unexpected(sp.error());
  auto delimiter = t.value();
  if (!delimiter) return std::unexpected(delimiter.error());
  // NIL leaves the delimiter absent; a list is refused, since it has no single text to store.
  if (delimiter->kind == Value::Kind::List) return std::unexpected("expected a delimiter");
  if (delimiter->kind != Value::Kind::Nil) out.delimiter = std::move(delimiter->text);
  if (auto sp = t.space(); !sp) return std::unexpected(sp.error());
  auto name = t.astring();
  if (!name) return std::unexpected(name.error());
  out.name = std::move(*name);
  // Extended data (CHILDINFO, OLDNAME) may follow; it is not used.
  while (t.skip(' ')) {
    // A space right before the line break ends the response instead of starting another value.
    if (t.at_end()) break;
    if (auto extra = t.value(); !extra) return std::unexpected(extra.error());
  }
  return out;
}

// Keeps numbers as they come, unsorted and with repeats; a bare SEARCH gives an empty list, which
// is a success.
TokenResult<Response> search_response(Tokenizer& t) {
  SearchResponse out;
  while (t.skip(' ')) {
    if (t.at_end()) break;
    if (t.peek('(')) {  // a trailing (MODSEQ n)
      if (auto v = t.value(); !v) return std::unexpected(v.error());
      continue;
    }
    auto n = t.number32();
    if (!n) return std::unexpected(n.error());
    out.numbers.push_back(*n);
  }
  return out;
}

TokenResult<void> fetch_item(Tokenizer& t, FetchResponse& out) {
  auto name = t.atom();
  if (!name) return std::unexpected(name.error());
  std::string key = upper(*name);
  if (auto sp = t.space(); !sp) return std::unexpected(sp.error());
  // UID and FLAGS go to fields of their own, where a repeated item replaces the earlier one; other
  // items are appended, repeats included.
  if (key == "UID") {
    auto uid = t.number32();
    if (!uid) return std::unexpected(uid.error());
    out.uid = *uid;
    return {};
  }
  if (key == "FLAGS") {
    auto flags = atom_list(t);
    if (!flags) return std::unexpected(flags.error());
    out.flags = std::move(*flags);
    return {};
  }
  auto v = t.value();
  if (!v) return std::unexpected(v.error());
  out.items.push_back(FetchItem{std::move(key), std::move(*v)});
  return {};
}

TokenResult<Response> fetch_response(Tokenizer& t, std::uint32_t seq) {
  FetchResponse out;
  out.seq = seq;
  if (auto sp = t.space(); !sp) return std::unexpected(sp.error());
  if (!t.skip('(')) return std::unexpected("expected '(' after FETCH");
  while (true) {
    while (t.skip(' ')) {
    }
    // The closing parenthesis is tried before an item is read, so "()" gives a response with no
    // uid, flags or items.
    if (t.skip(')')) return out;
    if (t.at_end()) return std::unexpected("unbalanced parentheses");
    if (auto item = fetch_item(t, out); !item) return std::unexpected(item.error());
  }
}

TokenResult<Response> numbered(Tokenizer& t) {
  auto n = t.number32();
  if (!n) return std::unexpected(n.error());
  if (auto sp = t.space(); !sp) return std::unexpected(sp.error());
  auto word = t.atom();
  if (!word) return std::unexpected(word.error());
  const std::string kind = upper(*word);
  if (kind == "FETCH") return fetch_response(t, *n);
  if (kind == "EXISTS") return CountResponse{CountResponse::Kind::Exists, *n};
  if (kind == "RECENT") return CountResponse{CountResponse::Kind::Recent, *n};
  if (kind == "EXPUNGE") return CountResponse{CountResponse::Kind::Expunge, *n};
  // The unread rest has to be consumed, or the end check in parse_response would refuse a response
  // that is merely unused.
  t.rest_of_line();
  return OtherResponse{kind};
}

TokenResult<Response> capability(Tokenizer& t) {
  CapabilityResponse out;
  while (t.skip(' ')) {
    if (t.at_end()) break;
    auto name = t.atom();
    if (!name) return std::unexpected(name.error());
    out.names.push_back(upper(*name));
  }
  return out;
}

TokenResult<Response> untagged(Tokenizer& t) {
  if (auto sp = t.space(); !sp) return std::unexpected(sp.error());
  // A leading digit settles it before an atom is read: "* 3 EXISTS" goes to numbered, "* OK" does
  // not.
  if (t.peek_digit()) return numbered(t);
  auto word = t.atom();
  if (!word) return std::unexpected(word.error());
  if (auto status = status_of(*word)) {
    auto body = status_text(t, *status);
    if (!body) return std::unexpected(body.error());
    return UntaggedStatus{std::move(*body)};
  }
  const std::string keyword = upper(*word);
  if (keyword == "LIST" || keyword == "LSUB") return list_response(t);
  if (keyword == "SEARCH") return search_response(t);
  if (keyword == "CAPABILITY") return capability(t);
  t.rest_of_line();
  return OtherResponse{keyword};
}

TokenResult<Response> tagged(Tokenizer& t) {
  auto tag = t.atom();
  if (!tag) return std::unexpected(tag.error());
  std::string tag_text(*tag);
  if (auto sp = t.space(); !sp) return std::unexpected(sp.error());
  auto word = t.atom();
  if (!word) return std::unexpected(word.error());
  const auto status = status_of(*word);
  if (!status) return std::unexpected("unknown completion status");
  auto body = status_text(t, *status);
  if (!body) return std::unexpected(body.error());
  return TaggedResponse{std::move(tag_text), std::move(*body)};
}

}  // namespace

std::string_view debug_name(ResponseStatus status) {
  switch (status) {
    case ResponseStatus::Ok: return "Ok";
    case ResponseStatus::No: return "No";
    case ResponseStatus::Bad: return "Bad";
    case ResponseStatus::PreAuth: return "PreAuth";
    case ResponseStatus::Bye: return "Bye";
  }
  // Reached just for a value outside the enumerators.
  return "Ok";
}

std::optional<std::uint32_t> ResponseCode::number() const {
  std::uint32_t n = 0;
  const auto [end, ec] = std::from_chars(args.data(), args.data() + args.size(), n);
  // The whole of args must be one number: "5 x" stops early, 4294967296 is out of range, and both
  // give nullopt, as do empty args.
  if (ec != std::errc() || args.empty() || end != args.data() + args.size()) return std::nullopt;
  return n;
}

bool is_text_line(std::string_view line) {
  Tokenizer t(line);
  if (t.peek('+')) return true;
  if (!t.skip('*')) return true;  // tagged: a completion, whose only form is a status
  // A malformed untagged line counts as not text; the error is left for parse_response to report.
  if (!t.space()) return false;
  const auto word = t.atom();
  return word && status_of(*word).has_value();
}

TokenResult<Response> parse_response(std::string_view frame) {
  Tokenizer t(frame);
  TokenResult<Response> out = std::unexpected(TokenError("empty response"));
  if (t.skip('+')) {
    t.skip(' ');
    return ContinuationRequest{std::string(t.rest_of_line())};
  }
  if (t.at_end()) return out;
  out = t.skip('*') ? untagged(t) : tagged(t);
  if (!out) return out;
  // Bytes left over after a response that parsed well make it fail, so each parser must read its
  // line to the end.
  if (auto end = t.end(); !end) return std::unexpected(end.error());
  return out;
}

}  // namespace vandorelle::providers::imap::client
