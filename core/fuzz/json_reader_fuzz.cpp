// Any input: the reader must not crash; what reads as an account or an
// address list must read back unchanged after being written.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/json_form.hpp"

namespace {

using namespace vandorelle::core;

// Compares the exact text of both fields, so a change of letter case or a lost display name counts
// as a difference.
bool identical(const model::EmailAddress& a, const model::EmailAddress& b) {
  return a.address == b.address && a.display_name == b.display_name;
}

bool identical(const std::vector<model::EmailAddress>& a, const std::vector<model::EmailAddress>& b) {
  // Checked first, since the loop indexes `b` by the size of `a`.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!identical(a[i], b[i])) return false;
  }
  return true;
}

void check_account(const json_reader::Value& value) {
  auto account = json_form::read_account(value);
  if (!account) return;
  auto reparsed = json_reader::parse(json_form::dump(json_form::to_json(*account), 2));
  // The text comes from our own writer, so a parse failure here is a round-trip failure; aborting
  // makes libFuzzer report the input.
  if (!reparsed) std::abort();
  auto back = json_form::read_account(*reparsed);
  if (!back || !model::same_account(*account, *back) || !identical(account->own_addresses, back->own_addresses)) {
    std::abort();
  }
}

void check_addresses(std::string_view text) {
  // Takes the raw text, not the parsed value; a rejected list ends the check without failure.
  auto list = json_form::email_addresses_from_text(text);
  if (!list) return;
  auto back = json_form::email_addresses_from_text(json_form::to_compact(*list));
  if (!back || !identical(*list, *back)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = json_reader::parse(text);
  // Rejected input still goes through error formatting, so that code meets arbitrary input too.
  if (!value) {
    (void)value.error().to_string();
    return 0;
  }
  check_account(*value);
  check_addresses(text);
  return 0;
}
