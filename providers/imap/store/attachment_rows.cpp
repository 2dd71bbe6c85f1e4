/*
 * Carries a message's attachment list to and from the JSON text of one database column. Writing
 * builds an ordered array, so the keys come out in the order they are given here. Reading parses
 * the text first and then passes the list to a record reader that fills one Attachment through
 * per-field targets. Both failures, of the parse and of the record, travel back as the JSON
 * reader's own error value.
 */
#include "providers/imap/store/attachment_rows.hpp"

#include <array>
#include <limits>

#include <nlohmann/json.hpp>

namespace vandorelle::providers::imap::store {

namespace jr = core::json_reader;
using core::model::Attachment;

std::string attachments_to_json(const core::SharedList<Attachment>& attachments) {
  // Every header-only row has none: the JSON value costs more than the rest
  // of the row's texts.
  if (attachments.empty()) return "[]";
  auto list = nlohmann::ordered_json::array();
  for (const Attachment& a : attachments) {
    list.push_back({{"filename", a.filename}, {"content_type", a.content_type}, {"size", a.size}});
  }
  // Replace invalid UTF-8 rather than fail: file names come from mail.
  return list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

jr::Read<Attachment> read_attachment(const jr::Value& value) {
  Attachment a;
  const std::array<jr::Field, 3> fields = {
      jr::Field{"filename", false, false, jr::into(a.filename, jr::read_string)},
      jr::Field{"content_type", false, false, jr::into(a.content_type, jr::read_string)},
      jr::Field{"size", false, false, jr::into(a.size, [](const jr::Value& v) {
                  return jr::read_unsigned(v, "u64", std::numeric_limits<std::uint64_t>::max());
                })},
  };
  static constexpr jr::RecordShape kShape{"struct AttachmentRow", "struct AttachmentRow with 3 elements"};
  // Fields read before a failure may already be set in `a`; it is dropped with the error, so no
  // half-filled attachment gets out.
  if (auto ok = jr::read_record(value, kShape, fields); !ok) return std::unexpected(ok.error());
  return a;
}

}  // namespace

std::expected<std::vector<Attachment>, jr::JsonError> attachments_from_json(std::string_view text) {
  auto value = jr::parse(text);
  if (!value) return std::unexpected(value.error());
  return jr::read_list(*value, read_attachment);
}

}  // namespace vandorelle::providers::imap::store
