// The search box: a field selector, the editable line and the clear button.
// What the user types lives only in the page; the search script there sends
// the line as a payload after every edit (page_scripts::kSearch).

#include "app/ui/views/search_box.hpp"

#include <nlohmann/json.hpp>

#include <set>

#include "app/ui/views/route_kinds.hpp"
#include "app/ui/views/views.hpp"

namespace vandorelle::ui {
namespace {

using Json = nlohmann::json;
using app_logic::state::Message;

Node field_selector(const std::vector<std::string>& fields) {
  // Marked for the page's search script, which inserts the chosen pill itself.
  Node select = el("select").attr("data-search-field", "").attr("value", "");
  select.append(el("option").attr("value", "").flag("disabled").flag("selected").flag("hidden").text("Field…"));
  for (const std::string& field : fields) select.append(el("option").attr("value", field).text(field));
  return select;
}

// Top-level keys seen twice make the payload ambiguous: refused.
Json parse_refusing_duplicate_keys(std::string_view text) {
  std::vector<std::set<std::string>> keys;
  bool duplicate = false;
  auto check = [&](int, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::object_start) keys.emplace_back();
    if (event == Json::parse_event_t::object_end) keys.pop_back();
    if (event == Json::parse_event_t::key && !keys.back().insert(parsed.get<std::string>()).second) duplicate = true;
    return true;
  };
  Json json = Json::parse(text, check, false);
  return duplicate ? Json(Json::value_t::discarded) : json;
}

std::expected<std::vector<std::pair<std::string, std::string>>, std::string> read_tags(const Json& tags) {
  if (!tags.is_array()) return std::unexpected("tags is not a list");
  std::vector<std::pair<std::string, std::string>> out;
  for (const Json& tag : tags) {
    if (!tag.is_array() || tag.size() != 2 || !tag[0].is_string() || !tag[1].is_string()) {
      return std::unexpected("a tag is not a pair of texts");
    }
    out.emplace_back(tag[0].get<std::string>(), tag[1].get<std::string>());
  }
  return out;
}

}  // namespace

std::expected<SearchPayload, std::string> parse_search_payload(std::string_view text) {
  const Json json = parse_refusing_duplicate_keys(text);
  const Json* free_text = nullptr;
  const Json* tags = nullptr;
  if (json.is_object() && json.contains("free_text") && json.contains("tags")) {
    free_text = &json["free_text"];
    tags = &json["tags"];
  } else if (json.is_array() && json.size() == 2) {
    free_text = &json[0];
    tags = &json[1];
  } else {
    return std::unexpected("not a search payload");
  }
  if (!free_text->is_string()) return std::unexpected("free_text is not text");
  auto pairs = read_tags(*tags);
  if (!pairs) return std::unexpected(pairs.error());
  return SearchPayload{free_text->get<std::string>(), std::move(*pairs)};
}

Node SearchBox(const Vandorelle& state) {
  const auto fields = state.unused_search_fields();
  const bool query = !state.search_text.empty() || !state.search_pills.empty();
  Node box = el("div").cls("search-box").child(el("div")
                                                   .id("search-box")
                                                   .cls("search-input")
                                                   .attr("contenteditable", "true")
                                                   .attr("role", "textbox")
                                                   .attr("data-placeholder", "Search…"));
  // The page's search script empties the line on this click, the route
  // clears the query.
  if (query) box.append(el("button").attr("data-search-clear", "").on_click(search_actions::kClear).text("✕"));
  // Keyed so that the line keeps its place, and its typed contents, when the
  // selector comes and goes.
  Node wrapper = el("div").key("search-box").style("display: contents;");
  if (!fields.empty()) wrapper.append(field_selector(fields).key("fields"));
  wrapper.append(std::move(box).key("line"));
  return wrapper;
}

void add_search_routes(AppRouter& router) {
  router.on(std::string(search_actions::kChanged), [](const Event& e) -> std::optional<Message> {
    auto payload = parse_search_payload(e.value);
    if (!payload) return std::nullopt;
    return Message(Message::SearchChanged{std::move(payload->free_text), std::move(payload->tags)});
  });
  routes::fixed<Message::ClearSearch>(router, search_actions::kClear);
}

}  // namespace vandorelle::ui
