#pragma once
// The daily update check: one at start and one a day after. It asks as an
// automatic check, so whether it runs (automatic checks on, the last one a
// day old) stays update's call; a program run from a build tree never asks.

#include <functional>

#include "app/app_ctx.hpp"
#include "updater/install.hpp"

namespace vandorelle {

class UpdateChecks {
 public:
  // `updatable`: whether this program may update itself at all.
  explicit UpdateChecks(std::function<void(Message)> dispatch, bool updatable = updater::is_updatable_install());
  ~UpdateChecks();
  UpdateChecks(const UpdateChecks&) = delete;
  UpdateChecks& operator=(const UpdateChecks&) = delete;

  bool running() const { return source_ != 0; }

 private:
  void check() const;

  std::function<void(Message)> dispatch_;
  unsigned source_ = 0;
};

}  // namespace vandorelle
