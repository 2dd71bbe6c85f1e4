#pragma once
// Attachment bytes kept for message ids that no longer have any row.

#include "core/provider.hpp"
#include "providers/imap/store/sqlite.hpp"

namespace vandorelle::providers::imap::store {

// Deletes the blobs whose message id has no row left; runs inside the
// caller's transaction.
core::provider::Status prune_orphan_attachments(sqlite::Connection& db);

}  // namespace vandorelle::providers::imap::store
