#pragma once
// The one error type of the outgoing-mail module.

#include <cstdint>
#include <string>

namespace vandorelle::mailer {

class MailerError {
 public:
  enum class Kind : std::uint8_t { Build = 0, Attachment, Smtp };

  // The message could not be built: `detail` says why.
  static MailerError build(std::string detail) { return {Kind::Build, std::move(detail), {}}; }
  // An attachment file could not be read: its path as display text and the I/O error.
  static MailerError attachment(std::string path, std::string io_error) {
    return {Kind::Attachment, std::move(path), std::move(io_error)};
  }
  // The SMTP exchange failed: the transport's description of the failure.
  static MailerError smtp(std::string detail) { return {Kind::Smtp, std::move(detail), {}}; }

  Kind kind() const { return kind_; }
  // The build or SMTP text, or the attachment's path.
  const std::string& detail() const { return detail_; }
  // The attachment's I/O error text; empty for the other cases.
  const std::string& io_error() const { return io_error_; }
  // The display text, e.g. "smtp error: ...".
  std::string to_string() const;

  friend bool operator==(const MailerError&, const MailerError&) = default;

 private:
  MailerError(Kind kind, std::string detail, std::string io_error)
      : kind_(kind), detail_(std::move(detail)), io_error_(std::move(io_error)) {}

  Kind kind_;
  std::string detail_;
  std::string io_error_;
};

}  // namespace vandorelle::mailer
