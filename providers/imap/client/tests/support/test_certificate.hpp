#pragma once
// A throw-away self-signed certificate with the subject alternative names a
// test asks for; its own PEM serves as the trust anchor.

#include <string>

namespace vandorelle::testing {

struct TestCertificate {
  std::string cert_pem;
  std::string key_pem;

  // `alt_names` in OpenSSL's notation, e.g. "DNS:localhost,IP:127.0.0.1".
  static TestCertificate self_signed(const std::string& alt_names);
};

}  // namespace vandorelle::testing
