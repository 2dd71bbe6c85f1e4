#pragma once
// The web view that shows the page: served from the app's own URI scheme with
// a Content-Security-Policy, page scripts only as user scripts, no script
// markup, no navigation, no new windows, and one message channel back to the
// host. It is the runtime's PageSink.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/ui/runtime.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace vandorelle::ui {

// The policy sent with every page resource.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'none'; style-src vandorelle: 'unsafe-inline'; img-src vandorelle: data:; "
    "font-src vandorelle: data:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

class WebShell final : public PageSink {
 public:
  using MessageHandler = std::function<void(std::string_view json)>;
  using Callback = std::function<void()>;

  static std::unique_ptr<WebShell> create();
  ~WebShell() override;
  WebShell(const WebShell&) = delete;
  WebShell& operator=(const WebShell&) = delete;

  GtkWidget* widget() const;
  WebKitWebView* view() const { return view_; }
  // "vandorelle://<host>/index.html"
  const std::string& uri() const { return uri_; }

  // Loads the page shell with `body_html` (the first render) inside the mount element.
  void load(std::string body_html);
  bool loaded() const { return loaded_; }
  // Called once when the page has loaded (its first render laid out).
  void on_loaded(Callback callback);
  void on_message(MessageHandler handler) { message_handler_ = std::move(handler); }
  // Called after each patch has been applied in the page (or has failed).
  void on_applied(Callback callback) { applied_ = std::move(callback); }

  void apply(std::string patch_json, std::uint64_t ack) override;
  std::size_t patches_in_flight() const { return in_flight_; }

  // Serves a request of this shell's host (the scheme handler's part).
  std::string_view resource(std::string_view path, std::string_view& content_type) const;

 private:
  WebShell() = default;
  void finish_load();
  void send(const std::string& patch_json, std::uint64_t ack);

  WebKitWebView* view_ = nullptr;
  std::string host_;
  std::string uri_;
  std::string page_;
  bool loaded_ = false;
  std::deque<std::pair<std::string, std::uint64_t>> queued_;
  std::size_t in_flight_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  MessageHandler message_handler_;
  Callback applied_;
  std::vector<Callback> loaded_callbacks_;

  friend struct WebShellSignals;
};

}  // namespace vandorelle::ui
