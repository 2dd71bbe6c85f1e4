#pragma once
// Shared helpers of the store tests: a temporary folder holding a real cache
// file, and mail messages built with few lines.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.hpp"
#include "core/datetime.hpp"
#include "core/model.hpp"
#include "core/uuid.hpp"
#include "providers/imap/store/imap_store.hpp"
#include "providers/imap/store/sqlite.hpp"

namespace vandorelle::providers::imap::store::testing {

using core::DateTime;
using core::Uuid;
using core::model::Attachment;
using core::model::EmailAddress;
using core::model::Message;

using TempDir = vandorelle::testing::TempDir;

inline DateTime at(const char* rfc3339) { return DateTime::parse_rfc3339(rfc3339).value(); }

inline Message message(std::string id, std::string subject, std::string body = "body text",
                       const char* date = "2026-03-01T10:00:00Z") {
  Message m;
  m.id = std::move(id);
  m.from = EmailAddress{"alice@example.org", "Alice Example"};
  m.to = {EmailAddress{"bob@example.net", std::nullopt}};
  m.subject = std::move(subject);
  m.body_text = std::move(body);
  m.folder = "INBOX";
  m.date = at(date);
  m.seen = true;
  return m;
}

// A store on a fresh file in its own temporary folder.
class StoreTest : public ::testing::Test {
 protected:
  std::filesystem::path db_file() const { return dir_.path() / "cache" / "imap" / "account.sqlite"; }
  ImapStore open_store() const {
    auto store = ImapStore::open_resolved(db_file());
    if (!store) throw std::runtime_error("store did not open");
    return std::move(*store);
  }
  // A plain connection for looking at the file behind the store's back.
  sqlite::Connection raw() const { return sqlite::Connection::open(db_file()).value(); }
  std::int64_t count(const char* sql) const {
    auto db = raw();
    return sqlite::integer_column(db, sql, {}).value().at(0);
  }
  std::vector<std::string> search_ids(ImapStore& store, std::string_view text) const {
    std::vector<std::string> ids;
    auto found = store.search_messages(account_, text);
    if (!found) throw std::runtime_error(found.error().to_string());
    for (const Message& m : *found) ids.push_back(m.id);
    return ids;
  }

  TempDir dir_;
  Uuid account_ = Uuid::new_v4();
};

}  // namespace vandorelle::providers::imap::store::testing
