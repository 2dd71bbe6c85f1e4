#pragma once
// A desktop for the runner's tests: scripted dialog answers, a record of
// what it was asked, and a switch that makes every call throw.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app-logic/effect/desktop.hpp"

namespace vandorelle::app_logic::effect::testing {

class FakeDesktop final : public Desktop {
 public:
  std::vector<std::string> pick_files() override {
    check();
    return picked;
  }
  std::optional<std::string> choose_save_path(const std::string& title, const std::string& suggested_name) override {
    check();
    titles.push_back(title);
    suggested.push_back(suggested_name);
    return save_to;
  }
  std::expected<void, std::string> open_file(const std::string& path) override {
    check();
    opened.push_back(path);
    if (open_error) return std::unexpected(*open_error);
    return {};
  }
  std::expected<void, std::string> open_in_browser(const std::string& target) override {
    check();
    browsed.push_back(target);
    if (browser_error) return std::unexpected(*browser_error);
    return {};
  }

  std::vector<std::string> picked;
  std::optional<std::string> save_to;
  std::optional<std::string> open_error, browser_error;
  bool throws = false;
  std::vector<std::string> titles, suggested, opened, browsed;

 private:
  void check() const {
    if (throws) throw std::logic_error("desktop fault");
  }
};

}  // namespace vandorelle::app_logic::effect::testing
