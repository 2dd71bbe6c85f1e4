#include "bench/support/cached_account.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "bench/support/corpus.hpp"
#include "config/config_store.hpp"
#include "config/directories.hpp"
#include "config/secret_store.hpp"
#include "providers/imap/store/imap_store.hpp"

namespace vandorelle::bench {
namespace {

using core::DateTime;
using core::model::Account;
using core::model::Message;
using providers::imap::store::ImapStore;
using providers::imap::store::UidMessage;

// The corpus message's text stretched or cut (at a space) to `size` bytes.
std::string sized(const std::string& text, std::size_t size) {
  std::string out;
  out.reserve(size + text.size());
  while (out.size() < size) out += text;
  const std::size_t cut = out.find(' ', size);
  if (cut != std::string::npos) out.resize(cut);
  return out;
}

// An HTML body of about the same size as its text: paragraphs in a styled
// table, as mailing tools write them.
std::string html_of(const std::string& text) {
  std::string html = "<html><head><style>p{margin:0 0 8px}</style></head><body><table width=\"600\"><tr><td>";
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.size(), text.find('\n', start + 1));
    html += "<p style=\"font-family:Arial\">" + text.substr(start, end - start) + "</p>";
    start = end + 1;
  }
  return html + "</td></tr></table></body></html>";
}

// Mail bodies as an account holds them: log-normal sizes with a median of
// 2.7 KB, one message in ten with an HTML body besides its text.
void make_realistic(Message& m, std::size_t i, std::mt19937_64& rng) {
  std::lognormal_distribution<double> size(std::log(2700.0), 0.9);
  m.body_text = sized(m.body_text, static_cast<std::size_t>(std::clamp(size(rng), 200.0, 200'000.0)));
  if (i % 10 == 0) m.body_html = html_of(m.body_text);
}

}  // namespace

std::optional<std::string> make_cached_account(std::size_t count) {
  Account account = Account::create("Bench", {{"me@home.example", "Me"}},
                                    {"127.0.0.1", 1, core::model::ConnectionSecurity::None, "me"});
  account.retention = core::model::RetentionWindow::AllTime;
  config::AppConfig config;
  config.accounts.push_back(account);
  if (!config::ConfigStore(config::config_file_path()).save(config)) return std::nullopt;
  // The cached load needs the account's password from the keyring.
  if (!config::secret_store::KeyringSecretStore().set(account.id, config::secret_store::SecretKind::Imap, "bench")) {
    return std::nullopt;
  }
  auto store = ImapStore::for_account(account.id);
  if (!store) return std::nullopt;
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch()).count();
  Corpus corpus;
  std::mt19937_64 rng(2700);
  std::vector<UidMessage> rows;
  std::string newest_sender;
  for (std::size_t i = 0; i < count; ++i) {
    Message m = corpus.message(i);
    make_realistic(m, i, rng);
    m.date = DateTime::from_unix(now - static_cast<std::int64_t>(i) * 60, 0);
    if (i == 0) newest_sender = m.from.display_name.value_or(m.from.address);
    rows.emplace_back(static_cast<std::uint32_t>(i + 1), std::move(m));
    if (rows.size() == 1000 || i + 1 == count) {
      if (!store->upsert_rows("INBOX", rows, true)) return std::nullopt;
      rows.clear();
    }
  }
  return newest_sender;
}

}  // namespace vandorelle::bench
