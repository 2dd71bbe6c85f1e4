// Letting big objects go on the release thread.

#include "app-logic/state/release.hpp"

#include <gtest/gtest.h>

namespace vandorelle::app_logic::testing {
namespace {

using state::kReleaseElsewhereFrom;

TEST(Release, FewItemsGoAtOnceManyOnTheReleaseThread) {
  for (const std::size_t items : {std::size_t{1}, kReleaseElsewhereFrom}) {
    auto object = std::make_shared<int>(7);
    const std::weak_ptr<int> watch = object;
    state::release(std::move(object), items, true);
    if (items < kReleaseElsewhereFrom) {
      EXPECT_TRUE(watch.expired()) << items;
    }
    state::wait_for_releases();
    EXPECT_TRUE(watch.expired()) << items;
  }
}

// A list still shown elsewhere is freed by the release thread only after
// that holder let go, so that the last reference is never the UI thread's.
TEST(Release, ASharedObjectOutlivesItsOtherHolders) {
  auto shown = std::make_shared<const int>(7);
  const std::weak_ptr<const int> watch = shown;
  state::release_shared(shown, kReleaseElsewhereFrom);
  state::wait_for_releases();
  ASSERT_FALSE(watch.expired());
  shown.reset();
  state::wait_for_releases();
  EXPECT_TRUE(watch.expired());
}

// Lists computed from the same mail are often one list under two names (the
// unified list is also the one shown); each name lets go of it.
TEST(Release, AnObjectLetGoTwiceIsStillFreed) {
  auto shown = std::make_shared<const int>(7);
  const std::weak_ptr<const int> watch = shown;
  state::release_shared(shown, kReleaseElsewhereFrom);
  state::release_shared(shown, kReleaseElsewhereFrom, true);
  state::wait_for_releases();
  ASSERT_FALSE(watch.expired());
  shown.reset();
  state::wait_for_releases();
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace vandorelle::app_logic::testing
