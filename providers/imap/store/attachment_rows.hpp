#pragma once
// The attachments_json column: a JSON array of {"filename","content_type","size"}.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_reader.hpp"
#include "core/model.hpp"

namespace vandorelle::providers::imap::store {

// Compact JSON, keys in the order filename, content_type, size.
std::string attachments_to_json(const core::SharedList<core::model::Attachment>& attachments);

// Each row as an object (keys in any order, other keys ignored, a repeated or
// missing key refused) or as an array [filename, content_type, size].
std::expected<std::vector<core::model::Attachment>, core::json_reader::JsonError> attachments_from_json(
    std::string_view text);

}  // namespace vandorelle::providers::imap::store
