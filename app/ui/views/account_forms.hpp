#pragma once
// The account forms: adding an IMAP account (with the server lookup and the
// Google sign-in) and editing the selected account.

#include <string_view>

#include "app/ui/views/routes.hpp"
#include "app/ui/views/views.hpp"

namespace vandorelle::ui::forms {

namespace actions {
// value of each: the field's whole text
inline constexpr std::string_view kName = "form-name";
inline constexpr std::string_view kPassword = "form-password";
inline constexpr std::string_view kEmail = "form-email";
inline constexpr std::string_view kImapHost = "form-imap-host";
inline constexpr std::string_view kImapPort = "form-imap-port";
inline constexpr std::string_view kSmtpHost = "form-smtp-host";
inline constexpr std::string_view kSmtpPort = "form-smtp-port";
inline constexpr std::string_view kLookUp = "look-up-server-settings";
inline constexpr std::string_view kAddImap = "submit-imap-account";
inline constexpr std::string_view kGoogle = "begin-google-sign-in";
inline constexpr std::string_view kSave = "submit-account";
inline constexpr std::string_view kCancel = "close-form";
}  // namespace actions

// One labelled input: the caption above an input of type "password" or
// "text" whose value is written on every render; every keystroke reports
// the whole text under `action`, which the router turns into that field's
// message.
Node field(std::string_view caption, std::string_view placeholder, std::string_view value, bool is_password,
           std::string_view action);

Node ImapAccountForm(const Vandorelle& state);
Node EditAccountForm(const Vandorelle& state);

void add_routes(AppRouter& router);

}  // namespace vandorelle::ui::forms
