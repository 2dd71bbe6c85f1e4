#include "logging/panic_hook.hpp"

#include <array>
#include <cerrno>
#include <cstdint>
#include <atomic>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <unistd.h>

#include <fmt/format.h>

#include "logging/crash_report.hpp"

namespace vandorelle::logging {
namespace {

struct FatalSignal {
  int number;
  const char* message;
};
constexpr std::array<FatalSignal, 5> kSignals = {{
    {SIGSEGV, "fatal signal SIGSEGV (invalid memory access)"},
    {SIGBUS, "fatal signal SIGBUS (bus error)"},
    {SIGFPE, "fatal signal SIGFPE (arithmetic error)"},
    {SIGILL, "fatal signal SIGILL (illegal instruction)"},
    {SIGABRT, "fatal signal SIGABRT (aborted)"},
}};
constexpr std::string_view kUnknown = "<unknown>";
constexpr std::size_t kAltStackSize = 256 * 1024;

std::array<struct sigaction, kSignals.size()> g_previous_actions{};
std::terminate_handler g_previous_terminate = nullptr;
// The thread reporting a crash, and whether it is done. One report per
// process: a second crash on the same thread (abort() after the terminate
// report, a fault inside the report) goes straight to the previous handler.
std::atomic<pid_t> g_reporter{0};
std::atomic<bool> g_report_done{false};

// True when this thread should write the report. Another thread crashing at
// the same time waits (a bounded while) for the first report to be written.
bool claim_report() noexcept {
  pid_t expected = 0;
  const pid_t self = ::gettid();
  if (g_reporter.compare_exchange_strong(expected, self)) return true;
  if (expected == self) return false;
  for (int i = 0; i < 500 && !g_report_done.load(); ++i) {
    const timespec pause{0, 10'000'000};
    ::nanosleep(&pause, nullptr);
  }
  return false;
}

void report_once(std::string_view message, std::string_view location) noexcept {
  report_crash(message, location);
  g_report_done.store(true);
}

struct ExceptionDescription {
  std::string message;
  std::string location{kUnknown};
};

ExceptionDescription describe_current_exception() {
  ExceptionDescription d;
  const std::exception_ptr current = std::current_exception();
  if (!current) {
    d.message = "terminate called without an active exception";
    return d;
  }
  try {
    std::rethrow_exception(current);
  } catch (const Panic& p) {
    d.message = p.what();
    d.location = fmt::format("{}:{}:{}", p.where().file_name(), p.where().line(), p.where().column());
  } catch (const std::exception& e) {
    d.message = e.what();
  } catch (...) {
    d.message = "<non-string panic payload>";
  }
  return d;
}

[[noreturn]] void on_terminate() noexcept {
  if (claim_report()) {
    try {
      const ExceptionDescription d = describe_current_exception();
      report_once(d.message, d.location);
    } catch (...) {
      report_once("<non-string panic payload>", kUnknown);
    }
  }
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

std::size_t signal_index(int number) noexcept {
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    if (kSignals[i].number == number) return i;
  }
  return 0;
}

// A fault raised by the processor carries the address it happened at.
std::string_view fault_location(int number, const siginfo_t* info, char* buffer, std::size_t size) noexcept {
  if (info == nullptr || info->si_code <= 0 || number == SIGABRT) return kUnknown;
  buffer[0] = '0';
  buffer[1] = 'x';
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  const auto res = std::to_chars(buffer + 2, buffer + size, address, 16);
  return {buffer, static_cast<std::size_t>(res.ptr - buffer)};
}

// Puts the previous action back and lets the signal reach it: a fault
// recurs when the handler returns; a sent signal is raised again and
// delivered once this handler has returned.
void hand_on(int number, const siginfo_t* info) noexcept {
  struct sigaction previous = g_previous_actions[signal_index(number)];
  if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) previous.sa_handler = SIG_DFL;
  ::sigaction(number, &previous, nullptr);
  if (info == nullptr || info->si_code <= 0) ::raise(number);
}

void on_signal(int number, siginfo_t* info, void*) {
  const int saved_errno = errno;
  if (claim_report()) {
    char location[32];
    report_once(kSignals[signal_index(number)].message, fault_location(number, info, location, sizeof location));
  }
  hand_on(number, info);
  errno = saved_errno;
}

alignas(16) char g_alternate_stack[kAltStackSize];

void install_alternate_stack() {
  stack_t stack{};
  stack.ss_sp = g_alternate_stack;
  stack.ss_size = sizeof g_alternate_stack;
  ::sigaltstack(&stack, nullptr);
}

}  // namespace

void install_panic_hook(std::expected<std::filesystem::path, std::string> log_dir) {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  prepare_crash_reports(log_dir);
  install_alternate_stack();
  g_previous_terminate = std::set_terminate(on_terminate);
  struct sigaction action {};
  action.sa_sigaction = on_signal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    ::sigaction(kSignals[i].number, &action, &g_previous_actions[i]);
  }
}

}  // namespace vandorelle::logging
