/*
 * Connects tests to a running web server described by four environment variables. Files are put
 * straight into the server's folder on disk, while the request log is fetched over HTTPS, so
 * trust() belongs before take_request_log().
 */
#include "tests/support/https_fixture.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "http/client.hpp"
#include "tls/anchors.hpp"

namespace vandorelle::testing {

std::optional<HttpsPeer> HttpsPeer::from_environment() {
  const char* https = std::getenv("VANDORELLE_TEST_HTTPS_PORT");
  const char* plain = std::getenv("VANDORELLE_TEST_HTTP_PORT");
  const char* ca = std::getenv("VANDORELLE_TEST_HTTPS_CA");
  const char* root = std::getenv("VANDORELLE_TEST_HTTPS_ROOT");
  // Checked before use, since atoi() and the file stream cannot take a null pointer.
  if (!https || !plain || !ca || !root) return std::nullopt;
  std::ifstream in(ca);
  std::stringstream pem;
  pem << in.rdbuf();
  return HttpsPeer{std::atoi(https), std::atoi(plain), root, pem.str()};
}

void HttpsPeer::trust() const { tls::replace_anchors_for_testing(ca_pem); }

// Nothing is put between port and path, so `path` must start with a slash.
std::string HttpsPeer::url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(https_port) + std::string(path);
}

std::string HttpsPeer::plain_url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(http_port) + std::string(path);
}

void HttpsPeer::put(std::string_view path, std::string_view bytes) const {
  // Joining an absolute path would replace the root, so the leading slash is removed: "/a/b" lands
  // in root/a/b.
  const auto file = root / std::filesystem::path(path).relative_path();
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("could not write " + file.string());
}

std::vector<std::string> HttpsPeer::take_request_log() const {
  auto response = http::fetch(http::Request{.url = url("/__log")});
  if (!response) throw std::runtime_error(response.error().message);
  std::vector<std::string> paths;
  std::istringstream lines(response->body);
  // One path per line; an empty body gives an empty list.
  for (std::string line; std::getline(lines, line);) paths.push_back(line);
  return paths;
}

}  // namespace vandorelle::testing
