#pragma once
// The trust anchors every TLS connection of the program verifies against:
// the web-PKI root set compiled into the program at build time. The
// operating system's certificate store is never consulted.

#include <string>
#include <string_view>

namespace vandorelle::tls {

// The compiled-in roots, concatenated PEM.
std::string_view web_pki_roots_pem();

// The anchors in force: the compiled-in roots unless a test replaced them.
std::string anchors_pem();

// Test seam: replaces the anchors for the whole process (a test CA). Not
// reachable from any setting; production code never calls it.
void replace_anchors_for_testing(std::string pem);

}  // namespace vandorelle::tls
