/*
 * Schedules heap trims on the main loop through two low-priority sources: a timeout that each
 * `activity` restarts, and an idle source that `soon` adds. `ListWatch` compares list storage
 * between calls to tell a replaced list from an edited one.
 */
#include "app/idle_trim.hpp"

#include <glib.h>
#include <malloc.h>

#include "app-logic/state/shared_conversations.hpp"

namespace vandorelle {

template <unsigned IdleTrim::*Source>
int IdleTrim::trim_once(void* data) {
  // The source ends with this call, so its id is cleared; a stale one would later be handed to
  // `g_source_remove`.
  static_cast<IdleTrim*>(data)->*Source = 0;
  trim_now();
  return G_SOURCE_REMOVE;
}

IdleTrim::~IdleTrim() {
  if (source_ != 0) g_source_remove(source_);
  if (soon_source_ != 0) g_source_remove(soon_source_);
}

void IdleTrim::activity() {
  // Restarts the wait: with a delay of 2000 ms, calls at 0 and 1500 ms give one trim at about 3500
  // ms.
  if (source_ != 0) g_source_remove(source_);
  source_ = g_timeout_add_full(G_PRIORITY_LOW, static_cast<guint>(delay_.count()), trim_once<&IdleTrim::source_>,
                               this, nullptr);
}

void IdleTrim::soon() {
  if (soon_source_ != 0) return;
  soon_source_ = g_idle_add_full(G_PRIORITY_LOW, trim_once<&IdleTrim::soon_source_>, this, nullptr);
}

bool IdleTrim::trim_now() {
  if (mallinfo2().fordblks < kIdleTrimWorth) return false;
  malloc_trim(0);
  return true;
}

bool ListWatch::replaced_big_list(const app_logic::state::Vandorelle& state, std::size_t messages) {
  bool replaced = false;
  std::map<core::Uuid, const void*> now;
  for (const auto& [account, list] : state.conversations) {
    now.emplace(account, list.data());
    const auto before = seen_.find(account);
    // The same storage address counts as edited in place. An account not seen in the last call
    // counts as replaced.
    if (before != seen_.end() && before->second == list.data()) continue;
    replaced = replaced || app_logic::state::message_count(list) >= messages;
  }
  seen_ = std::move(now);
  return replaced;
}

}  // namespace vandorelle
