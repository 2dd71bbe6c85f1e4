// Letting big objects go on the release thread.

#include "app-logic/state/release.hpp"

#include <gtest/gtest.h>

namespace vandorelle::app_logic::testing {
namespace {

TEST(Release, FewItemsGoAtOnceManyOnTheReleaseThread) {
  for (const std::size_t items : {std::size_t{1}, state::kReleaseElsewhereFrom}) {
    auto object = std::make_shared<int>(7);
    const std::weak_ptr<int> watch = object;
    state::release(std::move(object), items, true);
    if (items < state::kReleaseElsewhereFrom) {
      EXPECT_TRUE(watch.expired()) << items;
    }
    state::wait_for_releases();
    EXPECT_TRUE(watch.expired()) << items;
  }
}

}  // namespace
}  // namespace vandorelle::app_logic::testing
