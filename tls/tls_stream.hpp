#pragma once
// TLS client stream over a connected TCP stream: TLS 1.2 or 1.3 only, chain
// verified against the program's trust anchors (never the system store),
// server name checked as a DNS name or an IP address against the
// certificate's subjectAltName only, SNI for DNS names only. Handshake
// failures name the fault in words, then give the library's detail.

#include <memory>

#include "tls/server_name.hpp"
#include "tls/stream.hpp"
#include "tls/tcp_stream.hpp"

namespace vandorelle::tls {

// Runs the handshake within the TCP stream's deadline. Every call builds its
// own configuration; nothing carries over between connections.
StreamResult<std::unique_ptr<Stream>> handshake(std::unique_ptr<TcpStream> tcp, const ServerName& name);

}  // namespace vandorelle::tls
