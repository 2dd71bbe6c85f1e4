// A hostile body, sanitised and written as the HTML view is, shown in the real
// web view with scripts enabled: no script runs, no local file is read, and
// nothing is fetched from a loopback HTTP server. A view the user consented
// to loads its images and CSS from public hosts (reached through the same
// server acting as the web view's proxy, so no name is ever looked up).

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app-logic/sanitizer/sanitize.hpp"
#include "app-logic/attachments/temp_files.hpp"
#include "core/fd.hpp"
#include "tests/support/temp_dir.hpp"

namespace vandorelle::app_logic::testing {
namespace {

bool g_display = false;

bool run_until(const std::function<bool()>& done) {
  const gint64 deadline = g_get_monotonic_time() + 30 * G_TIME_SPAN_SECOND;
  // Low priority: a slow `done` must not leave the web view's sources waiting.
  const guint tick = g_timeout_add_full(G_PRIORITY_LOW, 50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; },
                                        nullptr, nullptr);
  while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  return done();
}

// Answers every request with an empty 404 and records its request line.
class LoopbackServer {
 public:
  LoopbackServer() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd_.get(), reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_.get(), 16) != 0 ||
        ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      ADD_FAILURE() << "no loopback listener";
    port_ = ntohs(addr.sin_port);
    watch_ = g_unix_fd_add(fd_.get(), G_IO_IN, &LoopbackServer::on_accept, this);
  }
  ~LoopbackServer() { g_source_remove(watch_); }

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  const std::vector<std::string>& requests() const { return requests_; }

 private:
  static gboolean on_accept(int fd, GIOCondition, gpointer self) {
    core::UniqueFd client(::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC));
    if (!client.valid()) return G_SOURCE_CONTINUE;
    char buffer[2048];
    const ssize_t n = ::read(client.get(), buffer, sizeof buffer);
    const std::string head(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    static_cast<LoopbackServer*>(self)->requests_.push_back(head.substr(0, head.find('\r')));
    const std::string answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    (void)!::write(client.get(), answer.data(), answer.size());
    return G_SOURCE_CONTINUE;
  }

  core::UniqueFd fd_;
  int port_ = 0;
  guint watch_ = 0;
  std::vector<std::string> requests_;
};

// Every way of running script or fetching from `origin` without the user's
// consent that the sanitiser must take out.
std::string hostile_body(const std::string& origin) {
  const std::string mark = "window.pwned=1";
  return "<p>Hello</p><script>" + mark + "</script><ScRiPt>" + mark + "</sCrIpT>" +
         "<img src=x onerror=\"" + mark + "\"><svg onload=\"" + mark + "\"><script>" + mark + "</script></svg>" +
         "<body onload=\"" + mark + "\"><div onmouseover=\"" + mark + "\">d</div>" +
         "<a id=l href=\"jav&#x09;ascript:" + mark + "\">l</a>" +
         "<iframe srcdoc=\"<script>parent." + mark + "</script>\"></iframe>" +
         "<math><mtext><table><mglyph><style><img src=x onerror=\"" + mark + "\"></style></mglyph></table></mtext></math>" +
         "<noscript><p title=\"</noscript><img src=x onerror='" + mark + "'>\"></noscript>" +
         "<style>@import url(" + origin + "/import.css); body{background:url(" + origin + "/style.png)}</style>" +
         "<div style=\"background:u\\72l(" + origin + "/attr.png)\">s</div>" +
         "<p style=\"background:image-set('" + origin + "/set.png' 1x)\">i</p>" +
         "<link rel=stylesheet href=\"" + origin + "/link.css\">" +
         "<table background=\"" + origin + "/table.png\"><tr><td background=\"" + origin + "/td.png\">t</td></tr></table>" +
         "<img srcset=\"" + origin + "/srcset.png 1x\"><video poster=\"" + origin + "/poster.png\"></video>" +
         "<object data=\"" + origin + "/object\"></object><embed src=\"" + origin + "/embed\">" +
         "<input type=image src=\"" + origin + "/input.png\">" +
         "<meta http-equiv=refresh content=\"0;url=" + origin + "/refresh\">" +
         "<base href=\"" + origin + "/base/\"><img src=\"relative.png\">" +
         "<form action=\"" + origin + "/form\"><button id=b formaction=\"" + origin + "/formaction\">go</button></form>" +
         "<img src=\"" + origin + "/loopback.png\"><img src=\"http://localhost:" + origin.substr(origin.rfind(':') + 1) +
         "/localhost.png\"><div style=\"width:9px;height:9px;background:url('" + origin + "/css.png')\">c</div>";
}

// Ways a page opened from a local file could read the user's files: the
// same file by a relative, an absolute and a scheme-relative URL, in an image
// and in CSS.
std::string local_file_body(const std::filesystem::path& image, const std::filesystem::path& page_folder) {
  std::string up;
  for (auto part = page_folder.begin(); part != page_folder.end(); ++part) up += "../";
  const std::string relative = up + image.relative_path().string();
  return "<img src=\"" + relative + "\"><img src=\"" + image.string() + "\"><img src=\"//localhost" + image.string() +
         "\"><img src=\"file://" + image.string() + "\"><div id=css style=\"width:9px;height:9px;background:url('" +
         image.string() + "')\">c</div>";
}

// A 2x2 PNG, written with GdkPixbuf.
std::filesystem::path write_image(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / "pixel.png";
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 2, 2);
  gdk_pixbuf_fill(pixbuf, 0xff0000ff);
  EXPECT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr));
  g_object_unref(pixbuf);
  return path;
}

class ViewWindow {
 public:
  ViewWindow() {
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 800, 600);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show_all(window_);
    g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                       if (event == WEBKIT_LOAD_FINISHED) static_cast<ViewWindow*>(self)->loads_++;
                     }), this);
  }
  ~ViewWindow() { gtk_widget_destroy(window_); }

  // Every web request goes to `origin` as to an HTTP proxy.
  void use_proxy(const std::string& origin) {
    WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(origin.c_str(), nullptr);
    webkit_website_data_manager_set_network_proxy_settings(webkit_web_view_get_website_data_manager(view_),
                                                           WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
    webkit_network_proxy_settings_free(settings);
  }

  bool load(const std::string& path) {
    const int before = loads_;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    webkit_web_view_load_uri(view_, uri);
    g_free(uri);
    return run_until([&] { return loads_ > before; });
  }

  std::string eval(const std::string& script) {
    struct Result {
      bool done = false;
      std::string json;
    } result;
    webkit_web_view_evaluate_javascript(
        view_, script.c_str(), -1, nullptr, nullptr, nullptr,
        +[](GObject* object, GAsyncResult* res, gpointer data) {
          auto* out = static_cast<Result*>(data);
          JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), res, nullptr);
          char* json = value != nullptr ? jsc_value_to_json(value, 0) : nullptr;
          out->json = json != nullptr ? json : "error";
          g_free(json);
          if (value != nullptr) g_object_unref(value);
          out->done = true;
        },
        &result);
    run_until([&] { return result.done; });
    return result.json;
  }

 private:
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  int loads_ = 0;
};

class SanitizeEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!g_display) GTEST_SKIP() << "no display";
    window.emplace();
    window->use_proxy(server.origin());
  }

  bool show(const std::string& id, const std::string& document) {
    const auto path = files.write_html(id, document);
    return path && window->load(path->string());
  }
  int images_shown() { return std::stoi(window->eval("Array.from(document.images).filter((i) => i.naturalWidth > 0).length")); }

  LoopbackServer server;
  vandorelle::testing::TempDir dir;
  attachments::TempFiles files{dir.path()};
  std::optional<ViewWindow> window;
};

TEST_F(SanitizeEngineTest, HostileBodyRunsNoScriptAndFetchesNothing) {
  ASSERT_TRUE(show("<hostile@x>", sanitizer::sanitize_email_html(hostile_body(server.origin()))));
  EXPECT_EQ(window->eval("typeof window.pwned"), "\"undefined\"");
  EXPECT_EQ(window->eval("document.body.textContent.includes('Hello')"), "true");  // the page did load
  // Clicking what is left of the link must not run its script either.
  window->eval("var l = document.getElementById('l') || document.querySelector('a'); if (l) l.click(); 0");
  EXPECT_EQ(window->eval("typeof window.pwned"), "\"undefined\"");

  // A consented view loads its remote image and CSS: the listener does see
  // requests, and it has seen none before these.
  const std::string page = "<img src=\"http://images.example/consented.png\"><div style=\"width:9px;height:9px;"
                           "background:url(https://images.example/consented-css.png)\">c</div>";
  ASSERT_TRUE(show("<consented@x>", sanitizer::sanitize_email_html(page)));
  ASSERT_TRUE(run_until([&] { return server.requests().size() >= 2; }));
  std::vector<std::string> seen = server.requests();
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"CONNECT images.example:443 HTTP/1.1",
                                            "GET http://images.example/consented.png HTTP/1.1"}));
}

TEST_F(SanitizeEngineTest, NoLocalFileIsRead) {
  const auto image = write_image(dir.path());
  // The page is shown the way it would be without the sanitiser: the local
  // image does load from it.
  ASSERT_TRUE(show("<raw@x>", "<!doctype html><body>" + local_file_body(image, files.folder())));
  ASSERT_TRUE(run_until([&] { return images_shown() >= 2; })) << images_shown();

  ASSERT_TRUE(show("<local@x>", sanitizer::sanitize_email_html(local_file_body(image, files.folder()))));
  EXPECT_EQ(images_shown(), 0);
  EXPECT_EQ(window->eval("document.querySelectorAll('img[src]').length + document.querySelectorAll('[style*=url]').length"), "0");
}

// The policy in the head holds even where the allow-lists would fail: script
// put into a sanitised document does not run, local images do not load.
TEST_F(SanitizeEngineTest, ThePolicyInTheHeadIsASecondWall) {
  const auto image = write_image(dir.path());
  std::string document = sanitizer::sanitize_email_html("<p>Hello</p>");
  document.insert(document.find("<body>") + 6, "<script>window.pwned=1</script><img src=\"" + image.string() +
                                                   "\"><img src=\"" + server.origin() + "/wall.png\">");
  ASSERT_TRUE(show("<wall@x>", document));
  EXPECT_EQ(window->eval("document.body.textContent.includes('Hello')"), "true");
  EXPECT_EQ(window->eval("typeof window.pwned"), "\"undefined\"");
  EXPECT_EQ(images_shown(), 0);
}

}  // namespace
}  // namespace vandorelle::app_logic::testing

int main(int argc, char** argv) {
  // Test listing must work without a display, so GTK starts second.
  ::testing::InitGoogleTest(&argc, argv);
  vandorelle::app_logic::testing::g_display = gtk_init_check(&argc, &argv) != FALSE;
  return RUN_ALL_TESTS();
}
