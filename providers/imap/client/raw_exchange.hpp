#pragma once
// A logged-in connection that sends commands and reads their replies up to
// the tagged completion without parsing them: the protocol floor against
// which the session's own reading is measured.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/model.hpp"
#include "core/provider.hpp"
#include "tls/stream.hpp"

namespace vandorelle::providers::imap::client {

class RawExchange {
 public:
  // Connects and logs in like a session (same transport, same login).
  static core::provider::Result<RawExchange> open(const core::model::ImapConfig& config,
                                                  const core::model::AuthSecret& secret);

  // Sends `command` under a tag of its own and reads until the line of that
  // tag; returns the number of reply bytes.
  core::provider::Result<std::size_t> run(std::string_view command);

 private:
  explicit RawExchange(std::unique_ptr<tls::Stream> stream) : stream_(std::move(stream)) {}
  bool completed(std::string_view tag) const;

  std::unique_ptr<tls::Stream> stream_;
  std::uint64_t count_ = 0;
  std::string tail_;  // the last bytes read, enough to hold a completion line
};

}  // namespace vandorelle::providers::imap::client
