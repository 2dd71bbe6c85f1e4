/*
 * Checks the addresses and fills the headers, then takes one of two body paths: without
 * attachments the encoded text is the message body, with them it becomes the first part, followed
 * by one part per file. Sender, To and Cc are checked before the first attachment is opened, so a
 * bad address costs no file reads. A failing step returns its error and the half-filled message is
 * dropped. The envelope is filled last, from the same checked mailboxes that gave the headers.
 */
#include "mailer/builder.hpp"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <system_error>

#include "core/uuid.hpp"
#include "mailer/address.hpp"
#include "mailer/content_type.hpp"
#include "mailer/header_text.hpp"
#include "mailer/transfer_encoding.hpp"
#include "mailer/utf8.hpp"

namespace vandorelle::mailer {
namespace {

// Below the 70 characters that MIME allows for a boundary.
constexpr std::size_t kBoundaryLength = 40;
constexpr std::string_view kTextPlainUtf8 = "text/plain; charset=utf-8";

std::expected<std::vector<Mailbox>, MailerError> to_mailboxes(const std::vector<EmailAddress>& addresses) {
  std::vector<Mailbox> out;
  for (const auto& a : addresses) {
    auto mailbox = to_mailbox(a);
    if (!mailbox) return std::unexpected(mailbox.error());
    out.push_back(std::move(*mailbox));
  }
  return out;
}

std::string random_boundary() {
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::array<unsigned char, kBoundaryLength> bytes{};
  RAND_bytes(bytes.data(), static_cast<int>(bytes.size()));
  std::string out;
  for (auto b : bytes) out += kAlphabet[b % kAlphabet.size()];
  return out;
}

// A random id on the sender's domain, so replies to either copy of the message thread.
std::string message_id(const Mailbox& sender) {
  auto domain = sender.address.substr(sender.address.rfind('@') + 1);
  return "<" + core::Uuid::new_v4().to_string() + "@" + domain + ">";
}

std::expected<std::string, std::string> read_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(std::system_category().message(errno));
  std::string data;
  struct stat info {};
  // The size is only a hint for the buffer: the loop below runs until read returns 0, so a file
  // that has grown, or a failed fstat, still gives the full content.
  if (::fstat(fd, &info) == 0 && info.st_size > 0) data.reserve(static_cast<std::size_t>(info.st_size));
  std::array<char, 65536> buf{};
  while (true) {
    auto n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Taken before close, which may overwrite errno.
      auto text = std::system_category().message(errno);
      ::close(fd);
      return std::unexpected(text);
    }
    if (n == 0) break;
    data.append(buf.data(), static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}

BodyPart text_part(std::string_view body) {
  // Chosen from the body as given. The header and the encoding step below must both use this one
  // value, or the receiver would decode the text wrongly.
  auto encoding = choose_encoding(body);
  BodyPart part;
  part.headers.set("Content-Type", std::string(kTextPlainUtf8));
  part.headers.set("Content-Transfer-Encoding", std::string(header_value(encoding)));
  part.content = encode_content(normalize_line_ends(body), encoding);
  return part;
}

std::expected<BodyPart, MailerError> attachment_part(const std::filesystem::path& path) {
  auto bytes = read_file(path);
  if (!bytes) return std::unexpected(MailerError::attachment(lossy_utf8(path.native()), bytes.error()));
  // This choice also decides whether line ends are normalized below: base64 keeps the file's bytes
  // exactly, since a changed LF would corrupt binary data.
  auto encoding = choose_attachment_encoding(*bytes);
  BodyPart part;
  part.headers.set("Content-Disposition", attachment_disposition(attachment_file_name(path)));
  part.headers.set("Content-Type", std::string(content_type_for(path)));
  part.headers.set("Content-Transfer-Encoding", std::string(header_value(encoding)));
  // Text sent as 7bit or quoted-printable must have CRLF line ends on the wire.
  part.content = encoding == TransferEncoding::Base64 ? encode_content(*bytes, encoding)
                                                      : encode_content(normalize_line_ends(*bytes), encoding);
  return part;
}

// The plain body as the whole message. It declares its charset whenever it
// is not 7bit, or the receiver could not decode it.
void set_single_body(BuiltMessage& built, std::string_view body) {
  auto part = text_part(body);
  // text_part sets this header on every call, so the pointer is not null. The reference stays
  // valid to the end because only the part's content is moved out.
  const auto& encoding = *part.headers.find("Content-Transfer-Encoding");
  if (encoding != header_value(TransferEncoding::SevenBit)) {
    built.headers.set("MIME-Version", "1.0");
    built.headers.set("Content-Type", std::string(kTextPlainUtf8));
  }
  built.headers.set("Content-Transfer-Encoding", encoding);
  built.body = std::move(part.content);
}

std::expected<void, MailerError> set_multipart_body(BuiltMessage& built, const OutgoingMessage& message) {
  built.parts.push_back(text_part(message.body));
  for (const auto& path : message.attachments) {
    auto part = attachment_part(path);
    if (!part) return std::unexpected(part.error());
    built.parts.push_back(std::move(*part));
  }
  // A set boundary is what makes BuiltMessage::to_string write the parts instead of body; the
  // header below must carry the same string.
  built.boundary = random_boundary();
  built.headers.set("MIME-Version", "1.0");
  built.headers.set("Content-Type", "multipart/mixed; boundary=\"" + *built.boundary + "\"");
  return {};
}

std::vector<std::string> addresses_of(const std::vector<Mailbox>& mailboxes) {
  std::vector<std::string> out;
  for (const auto& m : mailboxes) out.push_back(m.address);
  return out;
}

}  // namespace

std::expected<BuiltMessage, MailerError> build_message(const OutgoingMessage& message) {
  if (message.to.empty()) return std::unexpected(MailerError::build("message has no recipients"));
  auto from = to_mailbox(message.from);
  if (!from) return std::unexpected(from.error());
  BuiltMessage built;
  built.headers.set("From", mailbox_list_value("From", {*from}));
  built.headers.set("Subject", unstructured_value("Subject", message.subject));
  built.headers.set("Date", rfc5322_date(std::time(nullptr)));
  auto to = to_mailboxes(message.to);
  if (!to) return std::unexpected(to.error());
  built.headers.set("To", mailbox_list_value("To", *to));
  auto cc = to_mailboxes(message.cc);
  if (!cc) return std::unexpected(cc.error());
  // Unlike To, an empty Cc list is accepted and leaves the header out.
  if (!cc->empty()) built.headers.set("Cc", mailbox_list_value("Cc", *cc));
  if (message.in_reply_to) built.headers.set("In-Reply-To", id_list_value("In-Reply-To", {*message.in_reply_to}));
  if (!message.references.empty()) built.headers.set("References", id_list_value("References", message.references));
  built.headers.set("Message-ID", message_id(*from));

  if (message.attachments.empty()) {
    set_single_body(built, message.body);
  } else if (auto ok = set_multipart_body(built, message); !ok) {
    return std::unexpected(ok.error());
  }
  // The envelope holds bare addresses without display names, and repeats are kept: To a, b with Cc
  // b gives a, b, b.
  built.envelope.from = from->address;
  built.envelope.to = addresses_of(*to);
  auto cc_addresses = addresses_of(*cc);
  built.envelope.to.insert(built.envelope.to.end(), cc_addresses.begin(), cc_addresses.end());
  return built;
}

}  // namespace vandorelle::mailer
