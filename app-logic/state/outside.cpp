/*
 * Implements the outside changes with GIO, the Google token manager and the C clock. The class has
 * no fields and stays local to this file; callers reach it through system_outside(), which makes a
 * new object each time.
 */
#include "app-logic/state/outside.hpp"

#include <gio/gio.h>

#include <ctime>

#include "oauth/token.hpp"

namespace vandorelle::app_logic::state {
namespace {

class SystemOutside final : public Outside {
 public:
  std::expected<void, std::string> open_uri(const std::string& uri) override {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return {};
    std::string text = error != nullptr ? error->message : "unknown error";
    // Frees the error, so its message is copied into `text` first.
    g_clear_error(&error);
    return std::unexpected(std::move(text));
  }
  void forget_token(const core::Uuid& account_id) override {
    oauth::token::token_manager(core::model::OAuthProvider::Google)->forget(account_id);
  }
  std::int64_t now_unix() const override { return static_cast<std::int64_t>(std::time(nullptr)); }
};

}  // namespace

std::shared_ptr<Outside> system_outside() { return std::make_shared<SystemOutside>(); }

}  // namespace vandorelle::app_logic::state
