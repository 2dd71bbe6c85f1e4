/*
 * Looks up SRV records by driving a c-ares channel until its queries are done. Resolver::create
 * starts the library, then makes the channel; srv_lookup sends the query, and run polls the
 * sockets while c-ares calls on_answer with the reply. on_answer writes through a pointer to
 * srv_lookup's local result, so run has to finish before that function returns.
 */
#include "providers/autoconfig/srv.hpp"

#include <arpa/nameser.h>
#include <poll.h>

#include <mutex>
#include <vector>

namespace vandorelle::providers::autoconfig {
namespace {

void library_init() {
  static std::once_flag once;
  std::call_once(once, [] { ares_library_init(ARES_LIB_INIT_ALL); });
}

// Drives the channel until every query has finished (c-ares's own time-outs
// bound the wait).
void run(ares_channel channel) {
  for (;;) {
    ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
    const int mask = ares_getsock(channel, sockets, ARES_GETSOCK_MAXNUM);
    std::vector<pollfd> fds;
    for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
      short events = 0;
      if (ARES_GETSOCK_READABLE(mask, i)) events |= POLLIN;
      if (ARES_GETSOCK_WRITABLE(mask, i)) events |= POLLOUT;
      if (events) fds.push_back(pollfd{sockets[i], events, 0});
    }
    if (fds.empty()) return;
    timeval tv{};
    const timeval* wait = ares_timeout(channel, nullptr, &tv);
    // 1 s and 500000 µs give 1500 ms; with no time-out pending, -1 makes poll wait for a socket
    // event alone.
    const int timeout_ms = wait ? static_cast<int>(wait->tv_sec * 1000 + wait->tv_usec / 1000) : -1;
    if (::poll(fds.data(), fds.size(), timeout_ms) <= 0) {
      ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);  // lets c-ares handle time-outs
      continue;
    }
    for (const auto& fd : fds) {
      // Errors and hang-ups count as readable, so that c-ares reads the socket and notices the
      // failure itself.
      const bool readable = fd.revents & (POLLIN | POLLERR | POLLHUP);
      const bool writable = fd.revents & POLLOUT;
      ares_process_fd(channel, readable ? fd.fd : ARES_SOCKET_BAD, writable ? fd.fd : ARES_SOCKET_BAD);
    }
  }
}

void on_answer(void* arg, int status, int, unsigned char* answer, int length) {
  auto* result = static_cast<std::optional<SrvTarget>*>(arg);
  ares_srv_reply* replies = nullptr;
  if (status != ARES_SUCCESS || ares_parse_srv_reply(answer, length, &replies) != ARES_SUCCESS) return;
  const ares_srv_reply* best = nullptr;
  for (const ares_srv_reply* reply = replies; reply; reply = reply->next) {
    // The strict comparison keeps the earlier of two equals: priorities 10, 5, 5 select the second
    // record.
    if (!best || reply->priority < best->priority) best = reply;
  }
  if (best) {
    std::string host = best->host ? best->host : "";
    while (!host.empty() && host.back() == '.') host.pop_back();
    // A "." target has become empty by now and leaves the result unset; records of higher priority
    // numbers are not tried in its place.
    if (!host.empty()) *result = SrvTarget{std::move(host), best->port};
  }
  ares_free_data(replies);
}

}  // namespace

std::optional<Resolver> Resolver::create(const std::optional<std::string>& servers) {
  library_init();
  ares_channel channel = nullptr;
  if (ares_init(&channel) != ARES_SUCCESS) return std::nullopt;
  // The Resolver owns the channel from here on, so the failure return below destroys it too.
  Resolver resolver(channel);
  if (servers && ares_set_servers_ports_csv(channel, servers->c_str()) != ARES_SUCCESS) return std::nullopt;
  return resolver;
}

std::optional<SrvTarget> srv_lookup(const Resolver& resolver, const std::string& name) {
  std::optional<SrvTarget> result;
  ares_query(resolver.channel(), name.c_str(), ns_c_in, ns_t_srv, &on_answer, &result);
  run(resolver.channel());
  return result;
}

}  // namespace vandorelle::providers::autoconfig
