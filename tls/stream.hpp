#pragma once
// A connected byte stream (plain TCP or TLS over TCP) that the mail protocols
// read and write on the calling thread. Every wait is bounded by the stream's
// deadline when one is set, so that a caller can put a time limit on a whole
// exchange (connect, handshake, greeting, login) without extra threads.

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vandorelle::tls {

using Clock = std::chrono::steady_clock;
// When waiting must stop; nullopt waits as long as the peer takes.
using Deadline = std::optional<Clock::time_point>;

struct StreamError {
  std::string text;  // the system's or the TLS layer's description
  bool timed_out = false;
};

template <typename T>
using StreamResult = std::expected<T, StreamError>;

class Stream {
 public:
  virtual ~Stream() = default;
  // Reads at least one byte into `buffer`, or returns 0 when the peer closed.
  virtual StreamResult<std::size_t> read_some(std::span<char> buffer) = 0;
  // Writes every byte of `bytes`.
  virtual StreamResult<void> write_all(std::string_view bytes) = 0;

  void set_deadline(Deadline deadline) { deadline_ = deadline; }
  Deadline deadline() const { return deadline_; }

 private:
  Deadline deadline_;
};

}  // namespace vandorelle::tls
