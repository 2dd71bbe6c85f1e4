/*
 * Hands out the trust anchors as a string of the caller's own, taken from the compiled-in set or
 * from a replacement kept behind one mutex.
 */
#include "tls/anchors.hpp"

#include <mutex>

#include "tls/web_pki_roots.hpp"

namespace vandorelle::tls {
namespace {
std::mutex g_mutex;
std::string* g_override = nullptr;
}  // namespace

std::string_view web_pki_roots_pem() { return generated::kWebPkiRootsPem; }

std::string anchors_pem() {
  std::lock_guard lock(g_mutex);
  // Copied while the lock is held, because a replacement deletes the old string.
  return g_override ? *g_override : std::string(web_pki_roots_pem());
}

void replace_anchors_for_testing(std::string pem) {
  std::lock_guard lock(g_mutex);
  delete g_override;
  g_override = new std::string(std::move(pem));
}

}  // namespace vandorelle::tls
