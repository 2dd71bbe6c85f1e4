#pragma once
// Test access to the server started by with-https-server: its ports, its CA
// and the folder it serves files from.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vandorelle::testing {

struct HttpsPeer {
  int https_port = 0;
  int http_port = 0;
  std::filesystem::path root;
  std::string ca_pem;

  // The peer from the wrapper's environment; none when run bare.
  static std::optional<HttpsPeer> from_environment();

  // Makes the test CA the process's only trust anchor.
  void trust() const;
  std::string url(std::string_view path) const;        // https://127.0.0.1:<port><path>
  std::string plain_url(std::string_view path) const;  // http://127.0.0.1:<port><path>
  // Serves `bytes` at `path` (below the root) from now on.
  void put(std::string_view path, std::string_view bytes) const;
  // The paths requested since the last call, oldest first.
  std::vector<std::string> take_request_log() const;
};

}  // namespace vandorelle::testing
