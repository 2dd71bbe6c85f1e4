#pragma once
// DNS SRV lookups over c-ares.

#include <ares.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vandorelle::providers::autoconfig {

class Resolver {
 public:
  // A resolver from the system's configuration, or, for tests, one that asks
  // only `servers` ("host:port[,host:port...]"). None when it cannot be made.
  static std::optional<Resolver> create(const std::optional<std::string>& servers = std::nullopt);

  ares_channel channel() const { return channel_.get(); }

 private:
  struct Deleter {
    void operator()(ares_channeldata* channel) const { ares_destroy(channel); }
  };
  explicit Resolver(ares_channel channel) : channel_(channel) {}
  std::unique_ptr<ares_channeldata, Deleter> channel_;
};

struct SrvTarget {
  std::string host;
  std::uint16_t port = 0;
};

// The target of the lowest-priority SRV record of `name` (the first of equal
// priorities; weights ignored); nothing on failure, without records, or when
// the target is "." (service not offered).
std::optional<SrvTarget> srv_lookup(const Resolver& resolver, const std::string& name);

}  // namespace vandorelle::providers::autoconfig
