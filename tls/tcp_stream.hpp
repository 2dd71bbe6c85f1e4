#pragma once
// Plain TCP client stream: name lookup through the system resolver, then the
// resolved addresses tried in turn, all within the caller's deadline.

#include <cstdint>
#include <memory>
#include <string_view>

#include "tls/stream.hpp"

namespace vandorelle::tls {

class TcpStream final : public Stream {
 public:
  explicit TcpStream(int fd) : fd_(fd) {}
  ~TcpStream() override;
  TcpStream(const TcpStream&) = delete;
  TcpStream& operator=(const TcpStream&) = delete;

  StreamResult<std::size_t> read_some(std::span<char> buffer) override;
  StreamResult<void> write_all(std::string_view bytes) override;

  int fd() const { return fd_; }

 private:
  int fd_;
};

// Opens a connection to `host`:`port`. On failure the text is the system's
// (for the last address tried), or "could not resolve to any address".
StreamResult<std::unique_ptr<TcpStream>> connect_tcp(std::string_view host, std::uint16_t port, Deadline deadline);

// Waits until `fd` is ready for `events` (poll flags) or the deadline passes.
StreamResult<void> wait_ready(int fd, short events, Deadline deadline);

// The text of an errno value, in the form "<description> (os error <n>)".
std::string os_error_text(int error);

}  // namespace vandorelle::tls
