// Sending a reply and keeping its copy in the Sent folder. Once the server
// has taken the message, nothing that follows may report it as unsent: the
// user would send it again.

#include <exception>

#include "app-logic/effect/run_blocking.hpp"
#include "app-logic/effect/run_parts.hpp"
#include "mailer/builder.hpp"
#include "mailer/smtp.hpp"

namespace vandorelle::app_logic::effect {
namespace {

namespace msg = state::msg;
using Bytes = std::vector<std::uint8_t>;

// Builds and sends; the bytes that went on the wire.
std::expected<Bytes, std::string> build_and_send(const Effect::SendReply& e, const core::model::AuthSecret& secret) {
  return run_blocking("send", [&]() -> std::expected<Bytes, std::string> {
    auto built = mailer::build_message(e.message);
    if (!built) return std::unexpected(built.error().to_string());
    auto sent = mailer::send(e.smtp, secret, *built);
    if (!sent) return std::unexpected(sent.error().to_string());
    return built->formatted();
  });
}

// None when the copy is in Sent, else what went wrong.
std::optional<std::string> copy_to_sent(const Effect::SendReply& e, core::provider::CredentialSupplier credentials,
                                        const Bytes& raw) {
  auto provider = state::accounts::provider_with(e.account, std::move(credentials), core::sync_progress::make());
  auto appended = provider->append_to_sent(raw);
  if (!appended) return appended.error().to_string();
  return std::nullopt;
}

msg::Delivered delivered(const Effect::SendReply& e, core::provider::CredentialSupplier credentials, const Bytes& raw) {
  try {
    return {copy_to_sent(e, std::move(credentials), raw)};
  } catch (...) {
    return {panic_text("sent copy", std::current_exception())};
  }
}

}  // namespace

Message run(const Effect::SendReply& e, Services& s) {
  // The SMTP login uses the IMAP login's credential, read here on the worker
  // rather than carried in the effect.
  auto credentials = state::accounts::account_auth_supplier(e.account, s.secrets);
  if (!credentials) return failure(e, std::move(credentials.error()));
  auto secret = (**credentials)();
  if (!secret) return failure(e, secret.error().to_string());
  auto raw = build_and_send(e, *secret);
  if (!raw) return failure(e, std::move(raw.error()));
  return msg::ReplySent{e.account.id, delivered(e, std::move(*credentials), *raw)};
}

}  // namespace vandorelle::app_logic::effect
