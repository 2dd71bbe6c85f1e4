#pragma once
// Small output helpers that are async-signal-safe (only write(2), mkdir(2) and
// plain memory), shared by the normal logging path and the crash path.

#include <cstddef>
#include <string_view>

namespace vandorelle::logging {

// Writes all of data, retrying after EINTR and short writes.
bool write_all(int fd, std::string_view data) noexcept;

// Creates path and its missing parents (0777 before the umask). The buffer is
// changed while it works and restored before it returns.
bool make_dirs(char* path) noexcept;

// A line output that buffers in place and writes to a descriptor when full.
class FdOut {
 public:
  explicit FdOut(int fd) noexcept : fd_(fd) {}
  ~FdOut() { flush(); }
  FdOut(const FdOut&) = delete;
  FdOut& operator=(const FdOut&) = delete;

  void append(std::string_view text) noexcept;
  void flush() noexcept;

 private:
  int fd_;
  std::size_t used_ = 0;
  char buffer_[4096];
};

// An output into caller-owned memory that silently truncates when full.
class FixedOut {
 public:
  FixedOut(char* data, std::size_t capacity) noexcept : data_(data), capacity_(capacity) {}
  void append(std::string_view text) noexcept;
  std::string_view view() const noexcept { return {data_, used_}; }

 private:
  char* data_;
  std::size_t capacity_;
  std::size_t used_ = 0;
};

}  // namespace vandorelle::logging
