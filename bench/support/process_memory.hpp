#pragma once
// What a running process and the processes it started use, read from /proc.

#include <sys/types.h>

#include <string>
#include <vector>

namespace vandorelle::bench {

// Resident and proportional set sizes in MB (shared pages counted in full,
// or split among the processes that share them); 0 when unreadable.
double rss_mb(pid_t pid);
double pss_mb(pid_t pid);
// The part of the resident set that is anonymous memory (the heap, stacks),
// as opposed to mapped files such as the shared libraries' pages.
double anon_rss_mb(pid_t pid);
// Where the resident set lies, for finding what grows: the malloc heap,
// other anonymous mappings (allocators' own regions, JIT, stacks), shared
// memory and mapped files; "heap 1.0, anon 2.0, shm 0.0, files 3.0 MB".
std::string resident_by_kind(pid_t pid);
// CPU time the process has used (user + system), in ms.
double cpu_ms(pid_t pid);
// The process and every process it started (WebKit's web and network
// processes), found through their parents.
std::vector<pid_t> process_tree(pid_t root);
double tree_rss_mb(pid_t root);
// The first process of the tree whose command name starts with `name`; 0 when none.
pid_t find_in_tree(pid_t root, const std::string& name);

}  // namespace vandorelle::bench
