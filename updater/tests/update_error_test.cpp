/*
 * Builds one or more errors of each kind through the factory functions and compares their display
 * text exactly, so a change of wording must be made here too.
 */
#include "updater/update_error.hpp"

#include <gtest/gtest.h>

namespace vandorelle::updater {
namespace {

TEST(UpdateError, DisplayTexts) {
  const std::pair<UpdateError, std::string_view> cases[] = {
      {UpdateError::network("boom"), "network request failed: boom"},
      {UpdateError::bad_tag("V1.2.0"), "release tag \"V1.2.0\" is not a semantic version"},
      {UpdateError::bad_tag("a\"b\\c\nd\x1b"), R"(release tag "a\"b\\c\nd\u{1b}" is not a semantic version)"},
      {UpdateError::no_asset("v1.0.0", "x86_64-unknown-linux-gnu"),
       "release v1.0.0 has no asset for target x86_64-unknown-linux-gnu"},
      {UpdateError::checksum_mismatch("", "ab"), "checksum mismatch: expected , computed ab"},
      {UpdateError::binary_missing("vandorelle"), "downloaded archive does not contain the vandorelle binary"},
      {UpdateError::not_updatable("why"), "this installation cannot self-update: why"},
      {UpdateError::io("No such file or directory"), "No such file or directory"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.text(), text);
}

}  // namespace
}  // namespace vandorelle::updater
