#pragma once
// How a provider operation gets its own store connection and session: the
// store first (a store failure costs no network traffic), then the session;
// both are dropped when the operation returns.

#include <expected>
#include <utility>

#include "providers/imap/backend.hpp"

namespace vandorelle::providers::imap {

template <typename Op>
auto with_store(const backend::ImapBackend& b, Op op) -> decltype(op(std::declval<backend::ImapStore&>())) {
  auto store = b.open_store();
  if (!store) return std::unexpected(store.error());
  return op(*store);
}

template <typename Op>
auto with_session(const backend::ImapBackend& b, Op op) -> decltype(op(std::declval<backend::ImapSession&>())) {
  auto session = b.connect();
  if (!session) return std::unexpected(session.error());
  return op(**session);
}

template <typename Op>
auto with_store_and_session(const backend::ImapBackend& b, Op op)
    -> decltype(op(std::declval<backend::ImapSession&>(), std::declval<backend::ImapStore&>())) {
  return with_store(b, [&](backend::ImapStore& store) {
    return with_session(b, [&](backend::ImapSession& session) { return op(session, store); });
  });
}

}  // namespace vandorelle::providers::imap
