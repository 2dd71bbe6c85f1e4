/*
 * Connects to a host and moves bytes over a non-blocking socket. A helper thread looks the name
 * up, the addresses are tried in order until one connects, and the stream then owns that
 * descriptor. Reads and writes try the system call first and wait in poll only when it would
 * block. The deadline is a point in time, not a duration, so the steps of a connection share it.
 */
#include "tls/tcp_stream.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <fmt/format.h>

namespace vandorelle::tls {
namespace {

StreamError timed_out() { return {"operation timed out", true}; }

// getaddrinfo cannot be bounded, so it runs on a helper thread; when the
// deadline passes first the caller leaves and the thread cleans up alone.
struct Lookup {
  std::mutex mutex;
  std::condition_variable done_cv;
  bool done = false;
  int status = 0;
  addrinfo* result = nullptr;
  ~Lookup() {
    if (result) freeaddrinfo(result);
  }
};

StreamResult<std::shared_ptr<Lookup>> resolve(std::string host, std::uint16_t port, Deadline deadline) {
  // Held by both threads: whichever lets go last frees the address list, even after the caller has
  // timed out.
  auto lookup = std::make_shared<Lookup>();
  std::thread([lookup, host = std::move(host), port] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    // Called without the lock, since a caller whose deadline passes must retake the mutex before
    // it can leave.
    const int status = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res);
    std::lock_guard lock(lookup->mutex);
    lookup->status = status;
    lookup->result = res;
    lookup->done = true;
    lookup->done_cv.notify_all();
  }).detach();
  std::unique_lock lock(lookup->mutex);
  // The predicate covers spurious wakeups and a lookup that finished before the wait began.
  auto ready = [&] { return lookup->done; };
  if (deadline) {
    if (!lookup->done_cv.wait_until(lock, *deadline, ready)) return std::unexpected(timed_out());
  } else {
    lookup->done_cv.wait(lock, ready);
  }
  if (lookup->status == EAI_NONAME || lookup->status == EAI_NODATA ||
      (lookup->status == 0 && lookup->result == nullptr)) {
    return std::unexpected(StreamError{"could not resolve to any address"});
  }
  if (lookup->status != 0) {
    return std::unexpected(
        StreamError{fmt::format("failed to lookup address information: {}", gai_strerror(lookup->status))});
  }
  return lookup;
}

StreamResult<int> connect_one(const addrinfo& address, Deadline deadline) {
  // Non-blocking, so that connect returns with EINPROGRESS and the waiting is done in poll, where
  // it can be bounded.
  const int fd = socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
  if (fd < 0) return std::unexpected(StreamError{os_error_text(errno)});
  if (connect(fd, address.ai_addr, address.ai_addrlen) == 0) return fd;
  if (errno != EINPROGRESS) {
    // Saved first, because close may change errno.
    const int error = errno;
    close(fd);
    return std::unexpected(StreamError{os_error_text(error)});
  }
  if (auto ready = wait_ready(fd, POLLOUT, deadline); !ready) {
    close(fd);
    return std::unexpected(ready.error());
  }
  // Becoming writable only means that the attempt has ended; SO_ERROR tells how.
  int error = 0;
  socklen_t len = sizeof error;
  getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
  if (error != 0) {
    close(fd);
    return std::unexpected(StreamError{os_error_text(error)});
  }
  return fd;
}

}  // namespace

std::string os_error_text(int error) { return fmt::format("{} (os error {})", std::strerror(error), error); }

StreamResult<void> wait_ready(int fd, short events, Deadline deadline) {
  while (true) {
    int timeout_ms = -1;
    if (deadline) {
      // Rounded up, so that 0.4 ms left waits 1 ms instead of polling with a zero timeout. The cap
      // keeps the value within poll's int; after a capped wait the loop goes round again.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      if (left <= 0) return std::unexpected(timed_out());
      timeout_ms = static_cast<int>(std::min<long long>(left, 1 << 30));
    }
    pollfd p{fd, events, 0};
    const int n = poll(&p, 1, timeout_ms);
    // An error or hang-up on the socket also counts as ready and is left to the caller's next
    // system call. A timeout or EINTR loops and works out the remaining time anew.
    if (n > 0) return {};
    if (n < 0 && errno != EINTR) return std::unexpected(StreamError{os_error_text(errno)});
  }
}

StreamResult<std::unique_ptr<TcpStream>> connect_tcp(std::string_view host, std::uint16_t port, Deadline deadline) {
  auto lookup = resolve(std::string(host), port, deadline);
  if (!lookup) return std::unexpected(lookup.error());
  StreamError last{"could not resolve to any address"};
  for (const addrinfo* a = (*lookup)->result; a != nullptr; a = a->ai_next) {
    auto fd = connect_one(*a, deadline);
    if (fd) return std::make_unique<TcpStream>(*fd);
    last = fd.error();
    // All addresses share the deadline, so the remaining ones would have no time left.
    if (last.timed_out) break;
  }
  return std::unexpected(last);
}

TcpStream::~TcpStream() { close(fd_); }

StreamResult<std::size_t> TcpStream::read_some(std::span<char> buffer) {
  while (true) {
    const ssize_t n = recv(fd_, buffer.data(), buffer.size(), 0);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(StreamError{os_error_text(errno)});
    // Reached only when nothing is waiting, so data that has already arrived is returned even
    // after the deadline.
    if (auto ready = wait_ready(fd_, POLLIN, deadline()); !ready) return std::unexpected(ready.error());
  }
}

StreamResult<void> TcpStream::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a closed connection an EPIPE error instead of a SIGPIPE that could end
    // the process.
    const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      // The kernel may take only a part: if 4 of 10 bytes go out, the last 6 are sent next.
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(StreamError{os_error_text(errno)});
    if (auto ready = wait_ready(fd_, POLLOUT, deadline()); !ready) return std::unexpected(ready.error());
  }
  return {};
}

}  // namespace vandorelle::tls
