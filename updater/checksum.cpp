/*
 * Hashes a file in blocks with OpenSSL and compares the hex digest with the first word of a
 * checksum text. Both sides are lower-case by then, so plain string equality decides.
 */
#include "updater/checksum.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

#include <fmt/core.h>

#include "core/text.hpp"

namespace vandorelle::updater {
namespace {

// Length of the UTF-8 sequence a lead byte starts (stray bytes count alone).
size_t sequence_length(unsigned char lead) { return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

// First run of non-white-space characters (Unicode White_Space), ASCII lower-cased.
std::string first_word(std::string_view text) {
  // Trimmed at the end here, so each later trim() can only strip leading space.
  text = core::text::trim(text);
  size_t end = 0;
  // The rest is trimmed at each step, and if it got shorter it began with white space, so the word
  // ends there. For "AB12  file", the rest at offset 4 shrinks from 6 to 4 bytes, giving "ab12".
  // Moving by whole UTF-8 sequences keeps trim() from starting inside a character.
  while (end < text.size() && core::text::trim(text.substr(end)).size() == text.size() - end) {
    end = std::min(text.size(), end + sequence_length(static_cast<unsigned char>(text[end])));
  }
  return core::text::ascii_lower(text.substr(0, end));
}

}  // namespace

std::expected<std::string, UpdateError> sha256_hex(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected(UpdateError::io(std::strerror(errno)));
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
    return std::unexpected(UpdateError::io("SHA-256 is not available"));
  }
  std::array<char, 64 * 1024> buffer;
  // The last short block makes read() fail but still has a count, so it is hashed too: 100000
  // bytes arrive as 65536 and 34464.
  while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0) {
    EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(in.gcount()));
  }
  // Reaching the end also stops the loop; only bad() marks a real read error.
  if (in.bad()) return std::unexpected(UpdateError::io(std::strerror(errno)));
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest;
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx.get(), digest.data(), &length);
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

std::expected<void, UpdateError> verify_sha256(const std::filesystem::path& file, std::string_view checksum_text) {
  const std::string expected = first_word(checksum_text);
  auto computed = sha256_hex(file);
  if (!computed) return std::unexpected(computed.error());
  if (expected != *computed) return std::unexpected(UpdateError::checksum_mismatch(expected, *computed));
  return {};
}

}  // namespace vandorelle::updater
