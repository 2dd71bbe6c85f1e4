/*
 * Computes SipHash values of byte spans. Each entry point builds a Sip with its keys and round
 * counts, feeds it through write and takes the value from finish, which alters the state and so
 * ends its use. write may be called several times: the result depends on the joined bytes, not on
 * how they were cut. Input is read as little-endian words whatever the machine's byte order.
 */
#include "providers/siphash.hpp"

#include <fmt/format.h>

#include <bit>
#include <cstring>

namespace vandorelle::providers {
namespace {

// Incremental SipHash state with c compression and d finalisation rounds.
class Sip {
 public:
  Sip(std::uint64_t k0, std::uint64_t k1, int c, int d)
      : v0_(0x736f6d6570736575ULL ^ k0), v1_(0x646f72616e646f6dULL ^ k1),
        v2_(0x6c7967656e657261ULL ^ k0), v3_(0x7465646279746573ULL ^ k1), c_(c), d_(d) {}

  void write(const std::uint8_t* data, std::size_t len) {
    length_ += len;
    // tail_ collects bytes until a full word of 8 is there and carries the rest to the next call.
    // An empty span skips the loop, so its pointer is not read.
    while (len > 0) {
      std::size_t take = std::min<std::size_t>(8 - tail_len_, len);
      std::memcpy(tail_ + tail_len_, data, take);
      tail_len_ += take;
      data += take;
      len -= take;
      if (tail_len_ == 8) {
        compress(load_le(tail_));
        tail_len_ = 0;
      }
    }
  }

  std::uint64_t finish() {
    // The last word holds the length modulo 256 in its top byte and the 0 to 7 leftover bytes
    // below it, so the two never overlap: "abc" gives 0x0300000000636261.
    std::uint64_t b = (length_ & 0xFF) << 56;
    for (std::size_t i = 0; i < tail_len_; ++i) b |= static_cast<std::uint64_t>(tail_[i]) << (8 * i);
    compress(b);
    v2_ ^= 0xFF;
    for (int i = 0; i < d_; ++i) round();
    return v0_ ^ v1_ ^ v2_ ^ v3_;
  }

 private:
  static std::uint64_t load_le(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
  }
  void compress(std::uint64_t m) {
    v3_ ^= m;
    for (int i = 0; i < c_; ++i) round();
    v0_ ^= m;
  }
  void round() {
    v0_ += v1_;
    v1_ = std::rotl(v1_, 13) ^ v0_;
    v0_ = std::rotl(v0_, 32);
    v2_ += v3_;
    v3_ = std::rotl(v3_, 16) ^ v2_;
    v0_ += v3_;
    v3_ = std::rotl(v3_, 21) ^ v0_;
    v2_ += v1_;
    v1_ = std::rotl(v1_, 17) ^ v2_;
    v2_ = std::rotl(v2_, 32);
  }

  std::uint64_t v0_, v1_, v2_, v3_;
  int c_, d_;
  std::uint8_t tail_[8] = {};
  std::size_t tail_len_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace

std::uint64_t detail::siphash(std::uint64_t k0, std::uint64_t k1, int c, int d,
                              std::span<const std::uint8_t> stream) {
  Sip s(k0, k1, c, d);
  s.write(stream.data(), stream.size());
  return s.finish();
}

std::uint64_t siphash13(std::span<const std::uint8_t> stream) {
  Sip s(0, 0, 1, 3);
  s.write(stream.data(), stream.size());
  return s.finish();
}

std::uint64_t siphash13_len_prefixed(std::span<const std::uint8_t> bytes) {
  std::uint8_t prefix[8];
  std::uint64_t n = bytes.size();
  // The length is hashed first, low byte first: 258 gives 02 01 and six zero bytes. These 8 bytes
  // count as input, so the length finish uses is n + 8.
  for (int i = 0; i < 8; ++i) prefix[i] = static_cast<std::uint8_t>(n >> (8 * i));
  Sip s(0, 0, 1, 3);
  s.write(prefix, sizeof prefix);
  s.write(bytes.data(), bytes.size());
  return s.finish();
}

// Padded with zeros to a fixed width: 255 gives fourteen zeros and then ff.
std::string hex16(std::uint64_t value) { return fmt::format("{:016x}", value); }

}  // namespace vandorelle::providers
