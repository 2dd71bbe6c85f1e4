#pragma once
// What the effects need of the desktop: the file dialogs and handing a file
// or a URL to the desktop's default application. The shell implements it on
// the main loop; every call comes from an effect's worker thread and blocks
// that worker (never the main loop) until the desktop has answered.

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace vandorelle::app_logic::effect {

class Desktop {
 public:
  virtual ~Desktop() = default;

  // The open-files dialog, several files allowed, no title, filter or
  // starting folder; the chosen paths in the dialog's order, none when
  // cancelled.
  virtual std::vector<std::string> pick_files() = 0;
  // The save dialog with a title (empty: the desktop's default) and a
  // suggested file name, no filter or starting folder; none when cancelled.
  // It asks before an existing file is overwritten (the portal does, the
  // fallback dialog must be told to).
  virtual std::optional<std::string> choose_save_path(const std::string& title,
                                                      const std::string& suggested_name) = 0;
  // Opens a local file with the default application for its type.
  virtual std::expected<void, std::string> open_file(const std::string& path) = 0;
  // Opens a URL or a local file in the default browser.
  virtual std::expected<void, std::string> open_in_browser(const std::string& target) = 0;
};

}  // namespace vandorelle::app_logic::effect
