// Batches: every message is tried, the last failure and the count are
// reported, and nothing is touched when the provider cannot be built.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app-logic/effect/batch.hpp"
#include "app-logic/tests/effect_provider_mock.hpp"
#include "app-logic/tests/support/fakes.hpp"

namespace vandorelle::app_logic::effect {
namespace {

using core::provider::ProviderError;
using testing::MockProvider;
using ::testing::_;
using ::testing::Return;

// Runs batches and checks the status text and the counts they report. apply_batch takes a ready
// provider, so a mock can script a result for each call. run_batch starts from an account and a
// secret store, and has to report a provider it cannot build before it tries a message.
MailMessage mail(std::string id) {
  MailMessage m;
  m.id = std::move(id);
  return m;
}

TEST(RunBatch, GoesOnPastFailuresAndReportsTheLastOneWithTheCount) {
  MockProvider provider;
  // The results are used in call order: a succeeds, b and c fail. Three expected calls also prove
  // that the batch does not stop at b.
  EXPECT_CALL(provider, move_message(_, "Archive"))
      .WillOnce(Return(core::provider::Status{}))
      .WillOnce(Return(std::unexpected(ProviderError::other("imap: NO first"))))
      .WillOnce(Return(std::unexpected(ProviderError::io("broken pipe"))));
  auto outcome = apply_batch(provider, {mail("a"), mail("b"), mail("c")}, {BatchAction::Move{"Archive"}}, "Moved.");
  EXPECT_EQ(outcome.status, "Failed to move a message: I/O error: broken pipe (1 of 3 done)");
  EXPECT_EQ(outcome.succeeded, 1u);
  EXPECT_EQ(outcome.failed, 2u);

  EXPECT_CALL(provider, delete_message(_)).Times(2).WillRepeatedly(Return(core::provider::Status{}));
  // Without a failure the caller's own text is the status, with no count added.
  EXPECT_EQ(apply_batch(provider, {mail("a"), mail("b")}, {BatchAction::Delete{}}, "Deleted.").status, "Deleted.");
  EXPECT_CALL(provider, trash_message(_)).WillOnce(Return(std::unexpected(ProviderError::other("x"))));
  EXPECT_EQ(apply_batch(provider, {mail("a")}, {BatchAction::Trash{}}, "Trashed.").status,
            "Failed to trash a message: x (0 of 1 done)");
}

TEST(RunBatch, AProviderThatCannotBeBuiltTouchesNothing) {
  auto store = std::make_shared<app_logic::testing::MemorySecretStore>();
  core::model::Account a = core::model::Account::create("T", {}, {"mail.example.org", 993, {}, "me"});
  auto outcome = run_batch(a, store, {mail("a")}, {BatchAction::Trash{}}, "Trashed.");
  EXPECT_EQ(outcome.status, "No IMAP password stored for this account.");
  // A message that was never tried counts as neither done nor failed, so both counts stay zero.
  EXPECT_EQ(outcome.succeeded + outcome.failed, 0u);
}

}  // namespace
}  // namespace vandorelle::app_logic::effect
