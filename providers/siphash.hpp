#pragma once
// SipHash-1-3 with both keys zero: the identity of messages without a
// Message-ID and the key of temporary files. Written as 16 lower-case hex digits.

#include <cstdint>
#include <span>
#include <string>

namespace vandorelle::providers {

// Digest of the byte length (u64, little-endian) followed by the bytes
// themselves, as one stream: the way a length-prefixed byte slice hashes.
std::uint64_t siphash13_len_prefixed(std::span<const std::uint8_t> bytes);

// Digest of exactly the given stream.
std::uint64_t siphash13(std::span<const std::uint8_t> stream);

namespace detail {
// Generic SipHash-c-d, exposed for checking against published vectors.
std::uint64_t siphash(std::uint64_t k0, std::uint64_t k1, int c, int d, std::span<const std::uint8_t> stream);
}  // namespace detail

// 16 lower-case hexadecimal digits, zero-padded.
std::string hex16(std::uint64_t value);

}  // namespace vandorelle::providers
