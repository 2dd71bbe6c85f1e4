/*
 * Hosts a web view whose page is served from memory under a custom URI scheme, and carries data
 * both ways. WebShell::create registers each shell under its own host name, by which serve finds
 * the shell that must answer a request. Patches given to apply wait in a queue until the first
 * load finishes, then run as asynchronous calls whose completion lowers in_flight_ and calls
 * applied_. Strings posted by the page go to message_handler_.
 */
#include "app/ui/web_shell.hpp"

#include <unordered_map>

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "app/ui/context_menu.hpp"
#include "app/ui/option_lists_css.hpp"
#include "app/ui/page_scripts.hpp"
#include "app/ui/stylesheet.hpp"
#include "logging/log.hpp"

namespace vandorelle::ui {
namespace {

constexpr std::string_view kLogTarget = "vandorelle::ui";
constexpr const char* kScheme = "vandorelle";

// Maps a host name to its shell without owning it: WebShell::create adds the entry and the
// destructor erases it.
std::unordered_map<std::string, WebShell*>& shells() {
  static std::unordered_map<std::string, WebShell*> map;
  return map;
}

// The lists of options that selects open are the toolkit's windows: their
// style goes to the toolkit, once per process.
void style_option_lists() {
  // The static's initializer runs on the first call only, and its result stands even when there
  // was no screen.
  static const bool styled = [] {
    GdkScreen* screen = gdk_screen_get_default();
    if (screen == nullptr) return false;
    GtkCssProvider* provider = gtk_css_provider_new();
    GError* error = nullptr;
    if (!gtk_css_provider_load_from_data(provider, kOptionListsCss.data(),
                                         static_cast<gssize>(kOptionListsCss.size()), &error)) {
      logging::error(kLogTarget, "option list style refused", {{"error", error->message}});
      g_error_free(error);
    }
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The screen holds its own reference to the provider.
    g_object_unref(provider);
    return true;
  }();
  (void)styled;
}

void finish_not_found(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
  // The request copies the error, so it is still ours to free.
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
  const char* host = uri != nullptr ? g_uri_get_host(uri) : nullptr;
  auto it = host != nullptr ? shells().find(host) : shells().end();
  std::string_view content_type;
  // content_type doubles as the found flag: it stays empty for an unknown host or path. The path
  // belongs to uri, so uri is released only after this lookup.
  std::string_view body = it != shells().end() ? it->second->resource(g_uri_get_path(uri), content_type) : "";
  if (uri != nullptr) g_uri_unref(uri);
  if (content_type.empty()) {
    finish_not_found(request);
    return;
  }
  // The bytes are a copy, so the response does not depend on page_, which a later load would
  // replace.
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  g_object_unref(stream);
  const std::string type(content_type);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  const std::string policy(kContentSecurityPolicy);
  soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  // With explicit headers the engine takes the type from them, not from the
  // response's content type; without it a stylesheet would be refused.
  soup_message_headers_set_content_type(headers, type.c_str(), nullptr);
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  // The response takes ownership of the headers, which is why they are not released here.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// One context for all pages: a scheme can be registered only once per context.
WebKitWebContext* context() {
  static WebKitWebContext* ctx = [] {
    WebKitWebContext* c = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(c, kScheme, serve, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(c), kScheme);
    return c;
  }();
  return ctx;
}

void add_user_script(WebKitUserContentManager* manager, std::string_view source,
                     WebKitUserScriptInjectionTime when) {
  const std::string text(source);
  // Injected into the top frame only; the two null lists mean no restriction by URI.
  WebKitUserScript* script =
      webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, when, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

// Travels with an asynchronous call as its user data. The shell may be destroyed before the call
// completes, so the raw pointer may be used only while alive has not expired.
struct CallContext {
  WebShell* shell;
  std::weak_ptr<bool> alive;
};

}  // namespace

// C callbacks for the signals connected in WebShell::create; the user data brings back the shell
// where one is needed.
struct WebShellSignals {
  static gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                gpointer data) {
    auto* shell = static_cast<WebShell*>(data);
    // FALSE leaves the decision to the engine's default handling.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // Only the shell's own first load; links, reloads and history are refused.
      if (!shell->loaded_ && webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_OTHER &&
          shell->uri_ == uri) {
        webkit_policy_decision_use(decision);
        return TRUE;
      }
      logging::debug(kLogTarget, "navigation refused", {{"uri", uri != nullptr ? uri : ""}});
    }
    // Reached by refused navigations and by requests for a new window.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  // A null widget tells the engine that no new window is opened.
  static GtkWidget* create_window(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  static gboolean context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
    remove_navigation_items(menu);
    // TRUE suppresses the menu, so one left without items does not appear.
    return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
  }

  static void load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_FINISHED) static_cast<WebShell*>(data)->finish_load();
  }

  static void web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
    logging::error(kLogTarget, "web process ended", {{"reason", static_cast<int>(reason)}});
  }

  static void script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* shell = static_cast<WebShell*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    // Messages that are not strings are dropped, as are those that arrive before a handler is set.
    if (!jsc_value_is_string(value) || !shell->message_handler_) return;
    char* text = jsc_value_to_string(value);
    shell->message_handler_(text);
    g_free(text);
  }

  static void applied(GObject* object, GAsyncResult* result, gpointer data) {
    // Takes back the context that send allocated, so every return path frees it.
    std::unique_ptr<CallContext> call(static_cast<CallContext*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(object), result, &error);
    if (value != nullptr) g_object_unref(value);
    if (error != nullptr) {
      logging::error(kLogTarget, "page patch failed", {{"error", error->message}});
      g_error_free(error);
    }
    // Must come before any use of the shell, which may be gone by now. A failed patch still passes
    // this point: it too lowers in_flight_ and is reported through applied_.
    if (call->alive.expired()) return;
    --call->shell->in_flight_;
    if (call->shell->applied_) call->shell->applied_();
  }
};

std::unique_ptr<WebShell> WebShell::create() {
  static unsigned counter = 0;
  style_option_lists();
  std::unique_ptr<WebShell> shell(new WebShell());
  shell->host_ = fmt::format("page{}", ++counter);
  shell->uri_ = fmt::format("{}://{}/index.html", kScheme, shell->host_);
  shells()[shell->host_] = shell.get();

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  // This script runs before the document is parsed; the three after it run once the document is
  // there, so they can find its elements.
  add_user_script(manager, page_scripts::kZoomBlock, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START);
  add_user_script(manager, page_scripts::kRuntime, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END);
  add_user_script(manager, page_scripts::kChatWatchers, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END);
  add_user_script(manager, page_scripts::kSearch, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END);
  // Connected before the channel is registered, so that no message can arrive without a listener.
  g_signal_connect(manager, fmt::format("script-message-received::{}", page_scripts::kMessageChannel).c_str(),
                   G_CALLBACK(WebShellSignals::script_message), shell.get());
  webkit_user_content_manager_register_script_message_handler(manager, page_scripts::kMessageChannel);

  // Context and content manager can only be set at construction.
  shell->view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context(),
                                              "user-content-manager", manager, nullptr));
  // A new widget has a floating reference; sinking it makes the shell an owner, matched by the
  // unref in the destructor.
  g_object_ref_sink(shell->view_);
  g_object_unref(manager);  // the view holds it

  WebKitSettings* settings = webkit_web_view_get_settings(shell->view_);
  // Scripts written in the page's markup are dropped, while the injected user scripts and the
  // calls made by send still run.
  webkit_settings_set_enable_javascript_markup(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);

  g_signal_connect(shell->view_, "decide-policy", G_CALLBACK(WebShellSignals::decide_policy), shell.get());
  g_signal_connect(shell->view_, "create", G_CALLBACK(WebShellSignals::create_window), shell.get());
  g_signal_connect(shell->view_, "context-menu", G_CALLBACK(WebShellSignals::context_menu), shell.get());
  g_signal_connect(shell->view_, "load-changed", G_CALLBACK(WebShellSignals::load_changed), shell.get());
  g_signal_connect(shell->view_, "web-process-terminated", G_CALLBACK(WebShellSignals::web_process_terminated),
                   shell.get());
  return shell;
}

WebShell::~WebShell() {
  *alive_ = false;
  // Expires the weak pointers held by calls still in flight, so their completion leaves the shell
  // alone.
  alive_.reset();
  shells().erase(host_);
  if (view_ == nullptr) return;
  // The view can outlive the shell when a container also holds it, so its signals must stop
  // pointing here.
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view_), this);
  g_object_unref(view_);
}

GtkWidget* WebShell::widget() const { return GTK_WIDGET(view_); }

void WebShell::load(std::string body_html) {
  // Kept as a member because serve reads it later, when the engine asks for index.html. The
  // relative style.css resolves to the same host and comes back through resource. Call this before
  // the first load has finished: decide_policy refuses navigation from then on.
  page_ = fmt::format(
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
      "<link rel=\"stylesheet\" href=\"style.css\"></head>"
      "<body><div id=\"main\">{}</div></body></html>",
      body_html);
  webkit_web_view_load_uri(view_, uri_.c_str());
}

// The view returned for the page points into page_ and holds only until the next load.
std::string_view WebShell::resource(std::string_view path, std::string_view& content_type) const {
  if (path == "/index.html") {
    content_type = "text/html";
    return page_;
  }
  if (path == "/style.css") {
    content_type = "text/css";
    return stylesheet();
  }
  content_type = {};
  return {};
}

// Runs the callback at once, inside this call, when the page is already loaded.
void WebShell::on_loaded(Callback callback) {
  if (loaded_) {
    callback();
    return;
  }
  loaded_callbacks_.push_back(std::move(callback));
}

void WebShell::finish_load() {
  if (loaded_) return;
  // Set before the callbacks run, so a patch that one of them applies is sent directly.
  loaded_ = true;
  // Queued patches go out in the order they came, and before the callbacks, whose own patches must
  // follow them.
  while (!queued_.empty()) {
    auto [json, ack] = std::move(queued_.front());
    queued_.pop_front();
    send(json, ack);
  }
  // Moved out first, so the loop runs over a local list that the member no longer shares.
  auto callbacks = std::move(loaded_callbacks_);
  for (auto& callback : callbacks) callback();
}

void WebShell::apply(std::string patch_json, std::uint64_t ack) {
  if (!loaded_) {
    queued_.emplace_back(std::move(patch_json), ack);
    return;
  }
  send(patch_json, ack);
}

void WebShell::send(const std::string& patch_json, std::uint64_t ack) {
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  g_variant_dict_insert(&args, "ops", "s", patch_json.c_str());
  // JavaScript numbers are doubles, so the value is exact up to 2^53.
  g_variant_dict_insert(&args, "ack", "d", static_cast<double>(ack));
  const std::string body(page_scripts::kApplyCall);
  // Counted before the call starts; applied takes it off again.
  ++in_flight_;
  // The length -1 means a null-terminated body. The null world name selects the page's main world,
  // where the user scripts live too.
  webkit_web_view_call_async_javascript_function(view_, body.c_str(), -1, g_variant_dict_end(&args), nullptr,
                                                  nullptr, nullptr, WebShellSignals::applied,
                                                  new CallContext{this, alive_});
}

}  // namespace vandorelle::ui
