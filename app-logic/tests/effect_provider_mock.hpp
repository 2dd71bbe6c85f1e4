/*
 * Lets a test decide what each mail operation answers and check how it was called, with no server
 * or cache behind it. Expectations are set on the mock with gmock's EXPECT_CALL or ON_CALL before
 * the code under test receives it through the `EmailProvider` interface. Loads and searches answer
 * with a `Result` that carries data, while changes such as moving or deleting answer with a
 * `Status`.
 */
#pragma once
// A provider whose every operation the test scripts.

#include <gmock/gmock.h>

#include "core/provider.hpp"

namespace vandorelle::app_logic::effect::testing {

using core::model::Account;
using core::model::Message;
using core::provider::Result;
using core::provider::Status;

// Every method is marked `override`, so a signature that no longer matches the interface stops the
// build instead of leaving a mock method that nobody calls.
class MockProvider : public core::provider::EmailProvider {
 public:
  MOCK_METHOD(Result<std::vector<Message>>, load_messages, (const Account&), (override));
  MOCK_METHOD(Result<std::vector<Message>>, load_cached_messages, (const Account&), (override));
  MOCK_METHOD(Result<std::vector<Message>>, search_messages, (const Account&, const std::string&), (override));
  MOCK_METHOD(Status, move_message, (const Message&, const std::string&), (override));
  MOCK_METHOD(Status, trash_message, (const Message&), (override));
  MOCK_METHOD(Status, delete_message, (const Message&), (override));
  MOCK_METHOD(Status, set_seen, (const Message&, bool), (override));
  MOCK_METHOD(Result<std::vector<std::uint8_t>>, attachment_bytes, (const Message&, std::size_t), (override));
  MOCK_METHOD(Result<std::vector<Message>>, ensure_bodies, (const std::vector<Message>&), (override));
  using Backfilled = std::pair<std::vector<Message>, bool>;
  // The return type goes through the alias `Backfilled` because the macro would split its
  // arguments at the comma inside `std::pair<...>`.
  MOCK_METHOD(Result<Backfilled>, backfill_bodies, (std::size_t, std::optional<std::string>), (override));
  MOCK_METHOD(Result<std::size_t>, prune_bodies, (const std::string&), (override));
  MOCK_METHOD(Status, append_to_sent, (const std::vector<std::uint8_t>&), (override));
  MOCK_METHOD(Result<std::vector<std::string>>, list_folders, (), (override));
  MOCK_METHOD(Status, create_folder, (const std::string&), (override));
  MOCK_METHOD(Status, rename_folder, (const std::string&, const std::string&), (override));
  MOCK_METHOD(Status, delete_folder, (const std::string&), (override));
};

}  // namespace vandorelle::app_logic::effect::testing
