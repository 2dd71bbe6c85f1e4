/*
 * Parses the release manifest's JSON text into a Manifest in two passes. While the parser runs, a
 * callback follows the nesting and throws as soon as a known key repeats, since the finished
 * document no longer shows the repeat. The document is then read field by field, by key from an
 * object or by position from an array, and each value's type is checked before it is converted.
 * Failures in either pass travel as exceptions up to parse_manifest, which turns them into error
 * text.
 */
#include "updater/manifest.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <set>
#include <stdexcept>
#include <vector>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

namespace vandorelle::updater {
namespace {

using nlohmann::json;

// Only these names are guarded against repeats; any other key is ignored and may repeat.
constexpr std::array<std::string_view, 4> kManifestKeys = {"schema_version", "tag", "notes_url", "assets"};
constexpr std::array<std::string_view, 2> kAssetKeys = {"name", "url"};

// Kept apart from json::exception so that its text reaches the caller unchanged.
struct Refused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Tracks where the parser is, so that a known key seen twice in a manifest or
// asset object is refused (the DOM parser would silently keep the last one).
class DuplicateKeyGuard {
 public:
  bool operator()(int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start: enter(true); break;
      case json::parse_event_t::array_start: enter(false); break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end: frames_.pop_back(); break;
      case json::parse_event_t::key: key(parsed.get<std::string>()); break;
      case json::parse_event_t::value: count_element(); break;
    }
    // True keeps the value in the document; the guard only watches and filters nothing out.
    return true;
  }

 private:
  enum class Role : std::uint8_t { Manifest, ManifestArray, AssetsArray, Asset, Other };
  struct Frame {
    Role role;
    std::set<std::string> keys;
    std::string last_key;
    size_t elements = 0;
  };

  // Judges by the parent frame as it stands before the new child is counted. In the array form [1,
  // "v1", "n", [...]] three elements have been seen when the inner array starts, so it is the
  // assets list; in the object form the last key tells. Anything unrecognised becomes Other, where
  // keys are not checked.
  Role role_of_child(bool object) const {
    if (frames_.empty()) return object ? Role::Manifest : Role::ManifestArray;
    const Frame& parent = frames_.back();
    const bool assets = (parent.role == Role::Manifest && parent.last_key == "assets") ||
                        (parent.role == Role::ManifestArray && parent.elements == 3);
    if (assets && !object) return Role::AssetsArray;
    if (parent.role == Role::AssetsArray && object) return Role::Asset;
    return Role::Other;
  }

  void enter(bool object) {
    // The role must be worked out before counting, or the assets array would be met at 4 instead
    // of 3. The count belongs to the parent, so it comes before the push.
    const Role role = role_of_child(object);
    count_element();
    frames_.push_back(Frame{role, {}, {}, 0});
  }

  void count_element() {
    if (!frames_.empty()) ++frames_.back().elements;
  }

  void key(const std::string& name) {
    Frame& frame = frames_.back();
    frame.last_key = name;
    if (frame.role == Role::Manifest) remember(frame, kManifestKeys, name);
    if (frame.role == Role::Asset) remember(frame, kAssetKeys, name);
  }

  template <size_t N>
  static void remember(Frame& frame, const std::array<std::string_view, N>& known, const std::string& name) {
    if (std::find(known.begin(), known.end(), name) == known.end()) return;
    if (!frame.keys.insert(name).second) throw Refused(fmt::format("duplicate field `{}`", name));
  }

  std::vector<Frame> frames_;
};

std::string_view type_name(const json& value) {
  // The library calls every number just "number". Floats are tested first because is_number() is
  // true for them too.
  if (value.is_number_float()) return "floating point number";
  if (value.is_number()) return "integer";
  return value.type_name();
}

// The value of `name`: the object's member or the array's element at `index`.
const json& field(const json& container, std::string_view name, size_t index) {
  if (container.is_array()) return container.at(index);
  const auto it = container.find(name);
  if (it == container.end()) throw Refused(fmt::format("missing field `{}`", name));
  return *it;
}

// An object passes here whatever its keys, as field() reports a missing one later; an array must
// have exactly `fields` values, which makes the later access by index valid.
void expect_record(const json& value, std::string_view what, size_t fields) {
  if (value.is_object()) return;
  if (value.is_array() && value.size() == fields) return;
  if (value.is_array()) throw Refused(fmt::format("{} needs {} values, found {}", what, fields, value.size()));
  throw Refused(fmt::format("invalid type: {}, expected {}", type_name(value), what));
}

std::string text_field(const json& container, std::string_view name, size_t index) {
  const json& value = field(container, name, index);
  if (!value.is_string()) throw Refused(fmt::format("invalid type: {}, expected a string for `{}`", type_name(value), name));
  return value.get<std::string>();
}

std::uint32_t schema_version(const json& manifest) {
  const json& value = field(manifest, "schema_version", 0);
  // The range is checked on the 64-bit value because a narrowing get would wrap: 4294967296 would
  // become 0. Negative numbers and floats such as 1.0 already fail the first test.
  if (!value.is_number_unsigned() || value.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
    throw Refused(fmt::format("invalid value: {} {}, expected an unsigned 32-bit integer for `schema_version`",
                              type_name(value), value.dump()));
  }
  return value.get<std::uint32_t>();
}

std::vector<ReleaseAsset> assets(const json& manifest) {
  const json& list = field(manifest, "assets", 3);
  if (!list.is_array()) throw Refused(fmt::format("invalid type: {}, expected a sequence for `assets`", type_name(list)));
  std::vector<ReleaseAsset> out;
  for (const json& asset : list) {
    expect_record(asset, "struct ReleaseAsset", 2);
    out.push_back(ReleaseAsset{text_field(asset, "name", 0), text_field(asset, "url", 1)});
  }
  return out;
}

}  // namespace

std::expected<Manifest, std::string> parse_manifest(std::string_view text) {
  try {
    const json document = json::parse(text, DuplicateKeyGuard());
    expect_record(document, "struct Manifest", 4);
    Manifest manifest;
    manifest.schema_version = schema_version(document);
    manifest.release.tag = text_field(document, "tag", 1);
    manifest.release.notes_url = text_field(document, "notes_url", 2);
    manifest.release.assets = assets(document);
    return manifest;
  } catch (const json::exception& e) {
    // Drop the library's "[json.exception.parse_error.101] " tag.
    std::string_view what = e.what();
    if (const auto end = what.find("] "); what.starts_with("[json.") && end != std::string_view::npos) {
      what.remove_prefix(end + 2);
    }
    // The view points into the exception's text, so it is copied while `e` is still alive.
    return std::unexpected(std::string(what));
  } catch (const Refused& e) {
    return std::unexpected(e.what());
  }
}

}  // namespace vandorelle::updater
