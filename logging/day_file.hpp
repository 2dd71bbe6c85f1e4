#pragma once
// The day-file writer: appends lines to "vandorelle.YYYY-MM-DD.log" (UTC date)
// in the log directory, begins the next day's file at the first write after
// UTC midnight, and prunes old day files when it starts and at each new day.
// Used by the writer thread alone.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace vandorelle::logging {

inline constexpr std::size_t kMaxDayFiles = 7;

// "vandorelle.2026-12-14.log" for an instant on that UTC day.
std::string day_file_name(std::int64_t unix_micros);

class DayFileWriter {
 public:
  using Clock = std::function<std::int64_t()>;  // microseconds since the Unix epoch

  static std::expected<DayFileWriter, std::string> create(std::filesystem::path dir, Clock clock);

  DayFileWriter(DayFileWriter&& other) noexcept;
  DayFileWriter& operator=(DayFileWriter&&) = delete;
  DayFileWriter(const DayFileWriter&) = delete;
  ~DayFileWriter();

  void write(std::string_view line);

  // The open file. Its number stays the same across days (the next day's file
  // is moved onto it), so the crash path can keep writing to it.
  int fd() const noexcept { return fd_; }

 private:
  DayFileWriter(std::filesystem::path dir, Clock clock) : dir_(std::move(dir)), clock_(std::move(clock)) {}
  std::expected<int, std::string> open_for(std::int64_t unix_micros);
  void begin_day(std::int64_t unix_micros);

  std::filesystem::path dir_;
  Clock clock_;
  int fd_ = -1;
  std::int64_t day_ = 0;
};

}  // namespace vandorelle::logging
