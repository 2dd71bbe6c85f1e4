#pragma once
// The root of the window: boots the state and the dispatcher, renders the
// views into the page, routes the page's events to messages, keeps the title
// in step with the selected account, runs the refresh tick and the daily
// update check, and reveals the window after its first paint.

#include <functional>
#include <memory>
#include <string>

#include "app/app_ctx.hpp"
#include "app/idle_trim.hpp"

typedef struct _GtkWindow GtkWindow;

namespace vandorelle {

namespace ui {
class Runtime;
class WebShell;
}  // namespace ui
class IdleTrim;
class RefreshTick;
class UpdateChecks;

inline constexpr std::string_view kTestDumpVariable = "VANDORELLE_TEST_DUMP";

// "Vandorelle — <account name>" while a valid account is selected, else "Vandorelle".
std::string window_title(const Vandorelle& state);

class App {
 public:
  // `window` is the hidden main window; `closed` runs when it is destroyed.
  App(GtkWindow* window, ui::AppCtx ctx, std::function<void()> closed);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const ui::AppCtx& ctx() const { return ctx_; }

 private:
  void after_dispatch(const Vandorelle& state);
  void schedule_dump();

  GtkWindow* window_;
  ui::AppCtx ctx_;
  std::unique_ptr<ui::WebShell> shell_;
  std::unique_ptr<ui::Runtime> runtime_;
  std::unique_ptr<RefreshTick> tick_;
  std::unique_ptr<IdleTrim> trim_;
  ListWatch lists_;
  std::unique_ptr<UpdateChecks> update_checks_;
  std::string title_;
  std::string dump_path_;  // the test hook's file; empty when off
  bool revealed_ = false;
  unsigned dump_source_ = 0;
  std::function<void()> closed_;
};

}  // namespace vandorelle
