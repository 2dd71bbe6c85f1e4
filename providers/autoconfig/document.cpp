/*
 * Extracts the first usable IMAP and SMTP servers from an autoconfiguration document.
 * read_document pulls nodes from a libxml2 reader, joins neighbouring text into runs and passes
 * tags and runs in document order to DocumentState. That state fills one open server at a time and
 * files it at its end tag; once the input has ended well, the two filed servers become the
 * settings. A document that breaks off later gives nothing, even if both servers had already been
 * read.
 */
#include "providers/autoconfig/document.hpp"

#include <libxml/xmlreader.h>

#include <memory>
#include <mutex>

#include "core/text.hpp"

namespace vandorelle::providers::autoconfig {
namespace {

struct ReaderDeleter {
  void operator()(xmlTextReader* reader) const { xmlFreeTextReader(reader); }
};
using Reader = std::unique_ptr<xmlTextReader, ReaderDeleter>;

// Maps libxml2's null to an empty view. The view borrows the reader's string, so it must be used
// or copied before the reader moves on.
std::string_view view(const xmlChar* text) {
  return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view trim_xml_space(std::string_view s) {
  constexpr std::string_view kSpace = " \t\r\n";
  const auto begin = s.find_first_not_of(kSpace);
  if (begin == std::string_view::npos) return {};
  // For " 993\n" begin is 1 and the last kept index is 3, giving a length of 3.
  return s.substr(begin, s.find_last_not_of(kSpace) - begin + 1);
}

// Unsigned 16-bit decimal: optional "+", digits only.
std::optional<std::uint16_t> parse_port(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Checking after each digit keeps the value below 655360 at the next step, so the 32-bit sum
    // can't wrap however long the text is. "65535" passes and "65536" does not.
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

// The raw value of the start tag's first attribute named exactly "type".
std::optional<std::string> attr(xmlTextReader* reader) {
  std::optional<std::string> value;
  for (int more = xmlTextReaderMoveToFirstAttribute(reader); more == 1 && !value;
       more = xmlTextReaderMoveToNextAttribute(reader)) {
    if (view(xmlTextReaderConstName(reader)) == "type") value = std::string(view(xmlTextReaderConstValue(reader)));
  }
  // Visiting attributes moves the reader's current node; this returns it to the start tag, where
  // the caller's loop expects it.
  xmlTextReaderMoveToElement(reader);
  return value;
}

enum class Kind : std::uint8_t { Imap, Smtp };
enum class Field : std::uint8_t { Hostname, Port, SocketType };

// Tracks where in the document the reader stands. `open_` is the server being filled and
// `open_kind_` has meaning only while it is set; `field_` names the child element whose text is
// awaited. Elements outside an open server are ignored.
class DocumentState {
 public:
  void start(std::string_view name, xmlTextReader* reader) {
    if (name == "incomingServer" || name == "outgoingServer") {
      start_server(name == "incomingServer", attr(reader));
    } else if (open_) {
      if (name == "hostname") field_ = Field::Hostname;
      if (name == "port") field_ = Field::Port;
      if (name == "socketType") field_ = Field::SocketType;
    }
  }

  void end(std::string_view name) {
    // Closing the field keeps the white space and text that follow it from being taken as its
    // value.
    if (name == "hostname" || name == "port" || name == "socketType") field_.reset();
    if (name != "incomingServer" && name != "outgoingServer") return;
    if (open_) {
      auto& slot = open_kind_ == Kind::Imap ? imap_ : smtp_;
      if (!slot) slot = std::move(*open_);
    }
    open_.reset();
  }

  // One run of text between markup; `had_entity` when it held an entity
  // reference, which we never expand (the text then reads as empty).
  void text(std::string_view raw, bool had_entity) {
    if (!open_ || !field_) return;
    const std::string_view text = had_entity ? std::string_view() : trim_xml_space(raw);
    // A blank run is skipped so it can't wipe a value already read, but a run with an entity goes
    // on as empty text: it clears the port, for example.
    if (text.empty() && !had_entity) return;
    // Each run replaces the one before. If a comment splits a hostname in two, the second part
    // alone remains.
    switch (*field_) {
      case Field::Hostname: open_->hostname = std::string(text); break;
      case Field::SocketType: open_->socket_type = std::string(text); break;
      case Field::Port: open_->port = parse_port(text); break;
    }
  }

  std::optional<ServerSettings> settings() const {
    // Both servers need a hostname and a port that parsed; only the socket type may be missing,
    // and then IMAP defaults to TLS and SMTP to STARTTLS.
    if (!imap_ || !smtp_ || !imap_->hostname || !imap_->port || !smtp_->hostname || !smtp_->port) return std::nullopt;
    return ServerSettings{
        .imap_host = *imap_->hostname,
        .smtp_host = *smtp_->hostname,
        .imap_port = *imap_->port,
        .smtp_port = *smtp_->port,
        .imap_security = imap_->socket_type ? security_from_socket_type(*imap_->socket_type) : ConnectionSecurity::Tls,
        .smtp_security =
            smtp_->socket_type ? security_from_socket_type(*smtp_->socket_type) : ConnectionSecurity::StartTls,
    };
  }

 private:
  void start_server(bool incoming, const std::optional<std::string>& type) {
    // A type attribute outweighs the element's name, which counts only when there is none. With
    // type="pop3" both flags are false and no server is opened, so its children are skipped; a
    // second IMAP server is passed over likewise because imap_ is already filled.
    const bool imap = type ? ascii_iequals(*type, "imap") : incoming;
    const bool smtp = type ? ascii_iequals(*type, "smtp") : !incoming;
    if (imap && !imap_) {
      open_kind_ = Kind::Imap;
    } else if (smtp && !smtp_) {
      open_kind_ = Kind::Smtp;
    } else {
      return;
    }
    open_ = XmlServer{};
  }

  std::optional<XmlServer> imap_, smtp_, open_;
  Kind open_kind_ = Kind::Imap;
  std::optional<Field> field_;
};

// Swallows libxml2's messages; read_document learns of errors from the reader's return value
// instead.
void ignore_error(void*, xmlError*) {}

}  // namespace

ConnectionSecurity security_from_socket_type(std::string_view socket_type) {
  const auto text = core::text::trim(socket_type);
  if (ascii_iequals(text, "STARTTLS")) return ConnectionSecurity::StartTls;
  if (ascii_iequals(text, "PLAIN")) return ConnectionSecurity::None;
  // Unknown or empty values, and "SSL" too, end up as TLS, so only an explicit PLAIN turns
  // encryption off.
  return ConnectionSecurity::Tls;
}

std::optional<ServerSettings> read_document(std::string_view xml) {
  // No XML_PARSE_NOENT, XML_PARSE_DTDLOAD or XML_PARSE_XINCLUDE: entities stay
  // unexpanded and nothing outside the document is ever loaded.
  constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  // libxml2's global set-up is not safe to race; lookups run on several threads.
  static std::once_flag init;
  std::call_once(init, xmlInitParser);
  Reader reader(xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8", kOptions));
  if (!reader) return std::nullopt;
  xmlTextReaderSetStructuredErrorHandler(reader.get(), &ignore_error, nullptr);

  DocumentState state;
  std::string run;
  bool run_had_entity = false;
  int status = 0;
  while ((status = xmlTextReaderRead(reader.get())) == 1) {
    const int type = xmlTextReaderNodeType(reader.get());
    if (type == XML_READER_TYPE_TEXT) {
      run += view(xmlTextReaderConstValue(reader.get()));
      continue;
    }
    if (type == XML_READER_TYPE_ENTITY_REFERENCE) {
      // The flag lasts for the whole run: "a&x;b" arrives as text, reference, text, and the joined
      // run is marked even though its last node is plain text.
      run_had_entity = true;
      continue;
    }
    // The run must be delivered before the tag is handled. For "<port>993</port>" it is the end
    // tag that brings us here, and end() would already have reset the field.
    if (!run.empty() || run_had_entity) state.text(run, run_had_entity);
    run.clear();
    run_had_entity = false;
    const auto name = view(xmlTextReaderConstName(reader.get()));
    // The reader reports no end node for "<hostname/>", so starting it would leave the field open
    // and catch later text.
    if (type == XML_READER_TYPE_ELEMENT && !xmlTextReaderIsEmptyElement(reader.get())) state.start(name, reader.get());
    if (type == XML_READER_TYPE_END_ELEMENT) state.end(name);
  }
  // The reader gives 0 at a proper end of input and a negative value on a parse error.
  if (status != 0) return std::nullopt;
  return state.settings();
}

}  // namespace vandorelle::providers::autoconfig
