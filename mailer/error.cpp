/*
 * Renders an error as display text by its kind; only attachment errors use both stored texts.
 */
#include "mailer/error.hpp"

#include <fmt/format.h>

namespace vandorelle::mailer {

std::string MailerError::to_string() const {
  switch (kind_) {
    case Kind::Build: return fmt::format("failed to build message: {}", detail_);
    case Kind::Attachment: return fmt::format("could not read attachment {}: {}", detail_, io_error_);
    case Kind::Smtp: return fmt::format("smtp error: {}", detail_);
  }
  // Reached only if kind_ holds no named value.
  return detail_;
}

}  // namespace vandorelle::mailer
