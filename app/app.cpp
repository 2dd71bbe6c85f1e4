/*
 * Wires the state, the page and the window into one loop. Page events are routed to messages and
 * dispatched; after_dispatch then asks for a render and brings the refresh tick, the memory
 * trimming and the title in line with the new state. The constructor's order matters: the helpers
 * after_dispatch uses exist before it is subscribed, and the window is revealed only after the
 * first page is loaded.
 */
#include "app/app.hpp"

#include <cstdlib>
#include <fstream>

#include <gtk/gtk.h>

#include "app-logic/state/memory.hpp"
#include "app/idle_trim.hpp"
#include "app/main_window.hpp"
#include "app/refresh_tick.hpp"
#include "app/ui/html.hpp"
#include "app/ui/runtime.hpp"
#include "app/ui/views/routes.hpp"
#include "app/ui/views/views.hpp"
#include "app/ui/web_shell.hpp"
#include "app/update_checks.hpp"

namespace vandorelle {
namespace {

// Replaces the file whole, so that a reader never sees half a page.
void write_atomically(const std::string& path, const std::string& text) {
  const std::string partial = path + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << text;
    // A failed write leaves before the rename, so the previous page stays in place.
    if (!out) return;
  }
  std::rename(partial.c_str(), path.c_str());
}

}  // namespace

std::string window_title(const Vandorelle& state) {
  const core::model::Account* account = state.selected_account_ref();
  return account == nullptr ? std::string(kWindowTitle) : std::string(kWindowTitle) + " — " + account->display_name;
}

App::App(GtkWindow* window, ui::AppCtx ctx, std::function<void()> closed)
    : window_(window), ctx_(std::move(ctx)), closed_(std::move(closed)) {
  if (const char* dump = std::getenv(kTestDumpVariable.data()); dump != nullptr) dump_path_ = dump;
  shell_ = ui::WebShell::create();
  runtime_ = std::make_unique<ui::Runtime>([state = ctx_.state] { return ui::Root(state->get()); }, *shell_);
  runtime_->set_event_handler([router = ui::app_router(), ctx = ctx_](const ui::Event& event) {
    if (auto message = router.route(event)) ctx.dispatch(std::move(*message));
  });
  shell_->on_message([runtime = runtime_.get()](std::string_view json) { runtime->receive(json); });
  tick_ = std::make_unique<RefreshTick>(ctx_);
  trim_ = std::make_unique<IdleTrim>();
  // after_dispatch uses the tick and the trimmer without a null check, so both are created above.
  ctx_.state->subscribe([this](const Vandorelle& state) { after_dispatch(state); });

  gtk_container_add(GTK_CONTAINER(window_), shell_->widget());
  gtk_widget_show(shell_->widget());
  persist_window_geometry(window_);
  g_signal_connect_swapped(window_, "destroy", G_CALLBACK(+[](App* app) {
                             if (app->closed_) app->closed_();
                           }),
                           this);
  // Applies the starting state directly, so title and tick are set without waiting for a first
  // dispatch.
  after_dispatch(ctx_.state->get());
  shell_->load(runtime_->first_render());
  reveal_window_after_first_paint(window_, *shell_, [this](bool) {
    revealed_ = true;
    schedule_dump();
  });
  update_checks_ = std::make_unique<UpdateChecks>([ctx = ctx_](Message m) { ctx.dispatch(std::move(m)); });
}

App::~App() {
  ctx_.effects.close();
  // The queued idle callback holds a bare pointer to this object and must not outlive it.
  if (dump_source_ != 0) g_source_remove(dump_source_);
}

void App::after_dispatch(const Vandorelle& state) {
  if (runtime_) runtime_->request_render();
  tick_->follow(state);
  trim_->activity();
  if (lists_.replaced_big_list(state, app_logic::state::kTrimAfterMessages)) trim_->soon();
  std::string title = window_title(state);
  // The window is touched only when the title differs, as most dispatches need not change it.
  if (title != title_) {
    title_ = std::move(title);
    gtk_window_set_title(window_, title_.c_str());
  }
  schedule_dump();
}

// The test hook: once the window is revealed, the page as the runtime last
// rendered it, written after each render (at low priority, so after the
// render the dispatch asked for).
void App::schedule_dump() {
  // A non-zero id means a dump is already queued; several dispatches before it runs share one
  // write.
  if (dump_path_.empty() || !revealed_ || dump_source_ != 0) return;
  dump_source_ = g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer data) -> gboolean {
        auto* app = static_cast<App*>(data);
        // Returning G_SOURCE_REMOVE ends this source, so its id is cleared to let the next dump be
        // queued and to keep the destructor from removing a dead id.
        app->dump_source_ = 0;
        write_atomically(app->dump_path_, ui::to_html(app->runtime_->current()));
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

}  // namespace vandorelle
