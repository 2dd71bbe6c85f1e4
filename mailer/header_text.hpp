#pragma once
// Header values as they go on the wire: non-ASCII and control characters as
// RFC 2047 encoded words (so no text can start a header of its own), long
// lines folded near 78 columns.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mailer/address.hpp"

namespace vandorelle::mailer {

// Free text such as a subject.
std::string unstructured_value(std::string_view name, std::string_view text);
// "Name <user@domain>" entries, comma separated.
std::string mailbox_list_value(std::string_view name, const std::vector<Mailbox>& mailboxes);
// Message ids separated by single spaces (References, In-Reply-To); bytes
// other than printable ASCII inside an id are dropped.
std::string id_list_value(std::string_view name, const std::vector<std::string>& ids);
// `attachment; filename=...`, RFC 2231-encoded when the name is not plain ASCII.
std::string attachment_disposition(std::string_view file_name);
// RFC 5322 date in UTC: "Mon, 14 Dec 2026 18:45:02 +0000".
std::string rfc5322_date(std::int64_t unix_seconds);

}  // namespace vandorelle::mailer
