/*
 * Feeds JSON texts to the manifest parser and checks either the release it returns or a fragment
 * of its error message. Accepted documents are compared with one shared release, so the different
 * spellings must all give the same value.
 */
#include "updater/manifest.hpp"

#include <gtest/gtest.h>

namespace vandorelle::updater {
namespace {

const LatestRelease kRelease{"v1.2.0", "https://r.test/notes", {{"a.tar.xz", "https://r.test/a"}}};

TEST(Manifest, ReadsObjectAndArrayForms) {
  // Object and array forms can be mixed: the manifest and its assets each choose their own. Array
  // values go by position, object keys by name in any order. Unknown fields are ignored, even when
  // repeated or when they hold repeated keys themselves.
  const std::string_view documents[] = {
      R"({"schema_version": 1, "tag": "v1.2.0", "notes_url": "https://r.test/notes",
          "assets": [{"name": "a.tar.xz", "url": "https://r.test/a", "size": 3}], "extra": {"tag": 1, "tag": 2}})",
      R"({"assets": [["a.tar.xz", "https://r.test/a"]], "notes_url": "https://r.test/notes", "tag": "v1.2.0",
          "schema_version": 0, "x": 1, "x": 2})",
      R"([1, "v1.2.0", "https://r.test/notes", [{"url": "https://r.test/a", "name": "a.tar.xz"}]]  )",
  };
  for (auto text : documents) {
    auto manifest = parse_manifest(text);
    ASSERT_TRUE(manifest) << text << "\n" << manifest.error();
    EXPECT_EQ(manifest->release, kRelease);
  }
  // Parsing does not judge the values: an unfamiliar schema version, empty strings and an empty
  // asset list are all accepted.
  EXPECT_EQ(parse_manifest(R"({"schema_version":7,"tag":"","notes_url":"","assets":[]})")->schema_version, 7u);
}

TEST(Manifest, RefusesMalformedDocuments) {
  // Known fields may not repeat, unlike unknown ones, and null does not count as a string.
  // 4294967296 is 2^32, one more than 32 unsigned bits can hold, and 1.0 is refused although its
  // value is whole. Positions count from 1: the stray x follows 59 characters of JSON and a space,
  // hence column 61.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"schema_version":1,"tag":"v1","tag":"v2","notes_url":"n","assets":[]})", "duplicate field `tag`"},
      {R"({"schema_version":1,"tag":"v1","notes_url":"n","assets":[{"name":"a","url":"u","url":"v"}]})",
       "duplicate field `url`"},
      {R"([1,"v1","n",[{"name":"a","name":"b","url":"u"}]])", "duplicate field `name`"},
      {R"({"schema_version":1,"tag":"v1","assets":[]})", "missing field `notes_url`"},
      {R"({"schema_version":1,"tag":"v1","notes_url":null,"assets":[]})", "expected a string for `notes_url`"},
      {R"({"schema_version":1,"tag":"v1","notes_url":"n","assets":[{"name":"a"}]})", "missing field `url`"},
      {R"({"schema_version":-1,"tag":"v1","notes_url":"n","assets":[]})", "schema_version"},
      {R"({"schema_version":1.0,"tag":"v1","notes_url":"n","assets":[]})", "schema_version"},
      {R"({"schema_version":4294967296,"tag":"v1","notes_url":"n","assets":[]})", "schema_version"},
      {R"({"schema_version":1,"tag":"v1","notes_url":"n","assets":{}})", "`assets`"},
      {R"([1,"v1","n"])", "needs 4 values"},
      {R"("manifest")", "expected struct Manifest"},
      {R"({"schema_version":1,"tag":"v1","notes_url":"n","assets":[]} x)", "line 1, column 61"},
      {"{\n  \"tag\": \"v1\",\n  oops\n}", "line 3, column 3"},
  };
  for (const auto& [text, expected] : cases) {
    auto manifest = parse_manifest(text);
    ASSERT_FALSE(manifest) << text;
    EXPECT_NE(manifest.error().find(expected), std::string::npos) << text << "\n" << manifest.error();
  }
}

}  // namespace
}  // namespace vandorelle::updater
