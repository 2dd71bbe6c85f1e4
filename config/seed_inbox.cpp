/*
 * Fills an empty INBOX with sample mail over IMAP. seed_test_inbox wraps the connection in a
 * retrying connector and hands it to seed_with, which lists the INBOX and goes on only if it holds
 * no message. append_samples then builds and appends what fixtures() returns, in that order.
 * Problems end in the log: a failed connection or listing gives 0, and a message that cannot be
 * built or appended is skipped while the rest go on.
 */
#include "config/seed_inbox.hpp"

#include <chrono>
#include <span>

#include <fmt/format.h>

#include "logging/log.hpp"
#include "mailer/builder.hpp"

namespace vandorelle::config::seed_inbox {
namespace {

using core::model::EmailAddress;
using mailer::OutgoingMessage;

constexpr std::string_view kTarget = "vandorelle_config::seed_inbox";
constexpr std::string_view kInbox = "INBOX";

// Sets a display name in every case; the masked address has none and is therefore built directly.
EmailAddress person(std::string address, std::string name) { return {std::move(address), std::move(name)}; }

// Builds each sample and appends it; returns how many arrived.
std::size_t append_samples(providers::imap::client::ImapSession& session, const EmailAddress& me) {
  std::size_t appended = 0;
  for (const auto& message : fixtures(me)) {
    auto built = mailer::build_message(message);
    if (!built) {
      logging::warn(kTarget, fmt::format("test profile: skipping a seed message that failed to build: {}",
                                         built.error().to_string()));
      continue;
    }
    // Owns the bytes that the span below only points to, so it has to outlive the append.
    auto raw = built->formatted();
    if (auto ok = session.append(kInbox, std::span<const std::uint8_t>(raw), false); !ok) {
      logging::warn(kTarget, fmt::format("test profile: failed to append a seed message: {}", ok.error().to_string()));
      continue;
    }
    // Reached only after a successful append: if two of the eight samples fail, the result is 6.
    ++appended;
  }
  return appended;
}

}  // namespace

// `me` receives six of the samples and sends the second one; the digest goes to the masked address
// alone.
std::vector<OutgoingMessage> fixtures(const EmailAddress& me) {
  const auto alice = person("alice@northwind.example", "Alice Martin");
  const auto bob = person("bob@bluepeak.example", "Bob Chen");
  const auto carol = person("carol@orchard.example", "Carol (Work)");
  const auto digest = person("news@digestly.example", "Weekly Digest");
  const EmailAddress masked{"masked-42@digestly.example", std::nullopt};
  const auto tickets = person("noreply@ticket-sky-voyage.example", "Sky Voyage");
  // Shares its display name with `tickets` but not its domain, so the two senders differ by
  // address only.
  const auto service = person("noreply@service-sky-voyage.example", "Sky Voyage");
  // Samples are appended in this order, so each reply follows the message it answers. Only subject
  // and addresses link them here.
  return {
      OutgoingMessage::create(alice, {me}, "Lunch this week?", "Hey! Are you free for lunch on Thursday? — Alice"),
      OutgoingMessage::create(me, {alice}, "Re: Lunch this week?", "Thursday works for me. Noon at the usual place?"),
      OutgoingMessage::create(alice, {me}, "Re: Lunch this week?", "Perfect, see you then!"),
      OutgoingMessage::create(bob, {me}, "Notes from today's meeting",
                              "Attaching the summary below. Let me know if I missed anything."),
      OutgoingMessage::create(carol, {me}, "Q3 planning doc",
                              "Draft is ready for your review whenever you get a chance."),
      OutgoingMessage::create(digest, {masked}, "Your Weekly Digest",
                              "The five stories everyone is talking about this week."),
      OutgoingMessage::create(tickets, {me}, "Booking confirmation", "Your trip is confirmed. Have a great flight!"),
      OutgoingMessage::create(service, {me}, "Your e-ticket", "Your e-ticket is attached to this message."),
  };
}

void seed_test_inbox(const core::model::ImapConfig& imap, const std::string& password, const EmailAddress& me) {
  const core::model::AuthSecret secret{core::model::AuthSecret::Password{password}};
  detail::seed_with(
      [&] {
        // Nine retries follow the first attempt, so the pauses add up to at most 9 x 500 ms = 4.5
        // s. The lambdas capture by reference, which works because seed_with calls the connector
        // before it returns.
        return providers::imap::client::retry(9, std::chrono::milliseconds(500),
                                              [&] { return providers::imap::client::connect(imap, secret); });
      },
      me);
}

namespace detail {

// Takes a connector instead of a session, so the steps after connecting do not depend on how the
// session is made. A result of 0 does not tell a failure from an INBOX that already had mail.
std::size_t seed_with(const Connector& connect, const EmailAddress& me) {
  auto session = connect();
  if (!session) {
    logging::warn(kTarget, fmt::format("test profile: skipping inbox seed, IMAP connect failed: {}",
                                       session.error().to_string()));
    return 0;
  }
  auto uids = (*session)->uid_search_all(kInbox);
  if (!uids) {
    logging::warn(kTarget,
                  fmt::format("test profile: skipping inbox seed, could not read INBOX: {}", uids.error().to_string()));
    return 0;
  }
  // Keeps a repeated run from adding duplicates. It also means that a partly seeded INBOX, say
  // with 3 of 8 samples, is not completed later.
  if (!uids->empty()) {
    logging::debug(kTarget, fmt::format("test profile: INBOX already has {} message(s), not seeding", uids->size()));
    return 0;
  }
  auto appended = append_samples(**session, me);
  logging::info(kTarget, fmt::format("test profile: seeded {} sample message(s) into INBOX", appended));
  return appended;
}

}  // namespace detail

}  // namespace vandorelle::config::seed_inbox
