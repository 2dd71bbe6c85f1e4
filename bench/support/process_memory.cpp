/*
 * Measures other processes by parsing their /proc entries: memory by total and by kind, CPU time,
 * and the tree of descendants below a process. Nothing is cached, so each call reads /proc afresh.
 * The single-figure memory readers return 0 when their file or line cannot be read, so a process
 * that has exited adds nothing to a tree's total.
 */
#include "bench/support/process_memory.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <utility>

#include "tests/support/process.hpp"

namespace vandorelle::bench {

namespace fs = std::filesystem;
using testing::slurp;

namespace {

// The kB figure of the line that starts with `key` in a /proc file, in MB.
double field_mb(const std::string& file, std::string_view key) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    // std::stod skips the padding and ignores the unit: "VmRSS:   20480 kB" gives 20.0.
    if (line.starts_with(key)) return std::stod(line.substr(key.size())) / 1024.0;
  }
  return 0;
}

}  // namespace

double rss_mb(pid_t pid) { return field_mb(fmt::format("/proc/{}/status", pid), "VmRSS:"); }
double anon_rss_mb(pid_t pid) { return field_mb(fmt::format("/proc/{}/status", pid), "RssAnon:"); }
// Pss splits each shared page among the processes mapping it, so these figures can be summed
// without counting a page twice, unlike VmRSS.
double pss_mb(pid_t pid) { return field_mb(fmt::format("/proc/{}/smaps_rollup", pid), "Pss:"); }

std::string resident_by_kind(pid_t pid) {
  std::ifstream in(fmt::format("/proc/{}/smaps", pid));
  double heap = 0, anon = 0, shm = 0, files = 0;
  // Points at the total for the current mapping: a header line selects it, and the Rss line that
  // follows adds to it.
  double* kind = &anon;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("Rss:")) {
      *kind += std::stod(line.substr(4)) / 1024.0;
      continue;
    }
    // "Anonymous:" also starts with a hex digit but has no dash. A header's first colon, in the
    // device number, comes after its first space.
    if (line.empty() || !std::isxdigit(static_cast<unsigned char>(line[0])) || line.find('-') == std::string::npos ||
        line.find(':') < line.find(' ')) {
      continue;  // another field of the current mapping
    }
    // A mapping's header: range, perms, offset, device, inode, then the path.
    std::istringstream fields(line);
    std::string range, perms, offset, device, inode, path;
    fields >> range >> perms >> offset >> device >> inode;
    // Reads to the end of the line because paths may contain spaces; an anonymous mapping leaves
    // the path empty.
    std::getline(fields >> std::ws, path);
    if (path == "[heap]") {
      kind = &heap;
    } else if (path.empty() || path.starts_with('[')) {
      kind = &anon;
    } else if (path.starts_with("/memfd:") || path.starts_with("/dev/shm") || path.starts_with("/SYSV")) {
      kind = &shm;
    } else {
      kind = &files;
    }
  }
  return fmt::format("heap {:.1f}, anon {:.1f}, shm {:.1f}, files {:.1f} MB", heap, anon, shm, files);
}

double cpu_ms(pid_t pid) {
  std::ifstream stat(fmt::format("/proc/{}/stat", pid));
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name may itself hold spaces or brackets, so parsing starts after the last ')'. The
  // first field there is number 3, the state.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(field);  // utime, stime
  }
  return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::vector<pid_t> process_tree(pid_t root) {
  std::vector<std::pair<pid_t, pid_t>> parents;  // (pid, parent)
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    const std::string stat = slurp(entry.path() / "stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    std::string state;
    pid_t parent = 0;
    if (fields >> state >> parent) parents.emplace_back(std::stoi(name), parent);
  }
  std::vector<pid_t> tree{root};
  // The list grows while it is walked, so it is indexed rather than iterated. Parents come before
  // their children, and root is included even if it has exited.
  for (std::size_t at = 0; at < tree.size(); ++at) {
    for (const auto& [pid, parent] : parents) {
      if (parent == tree[at]) tree.push_back(pid);
    }
  }
  return tree;
}

double tree_rss_mb(pid_t root) {
  double total = 0;
  for (pid_t pid : process_tree(root)) total += rss_mb(pid);
  return total;
}

pid_t find_in_tree(pid_t root, const std::string& name) {
  for (pid_t pid : process_tree(root)) {
    // A prefix match, since comm ends in a newline and the kernel cuts it to 15 characters; a
    // longer `name` never matches.
    if (slurp(fmt::format("/proc/{}/comm", pid)).starts_with(name)) return pid;
  }
  return 0;
}

}  // namespace vandorelle::bench
