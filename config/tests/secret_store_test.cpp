/*
 * Exercises the keyring-backed secret store against a running Secret Service, so the checks cover
 * real items and not a fake. Tests write through the shared store handle and read back through it,
 * except where they call libsecret directly to see an item as a foreign client would, or to plant
 * one the store would not write itself. Nothing deletes the entries at the end of a test;
 * isolation comes from account ids that differ between tests.
 */
#include "config/secret_store.hpp"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdlib>

#include "config/config_store.hpp"
#include "config/tests/test_env.hpp"

namespace vandorelle::config::secret_store {
namespace {

using core::Uuid;

// Items as any Secret Service client sees them: by the three attributes.
const SecretSchema kPlainSchema = {"org.freedesktop.Secret.Generic",
                                   SECRET_SCHEMA_DONT_MATCH_NAME,
                                   {{"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                   0,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};

// GoogleTest builds a new fixture object for each test, so each one gets its own random account id
// while the store comes from one shared accessor.
class Keyring : public ::testing::Test {
 protected:
  // A skip issued in SetUp also keeps the test body from running, so no store operation is reached
  // outside the private bus. The members below are initialized before this check.
  void SetUp() override {
    // Never touch a developer's own keyring: only the private one of with-keyring.
    if (std::getenv("VANDORELLE_IN_PRIVATE_BUS") == nullptr) GTEST_SKIP() << "run through tests/support/with-keyring";
  }
  SecretStoreHandle store = KeyringSecretStore::shared();
  // A fresh id means that entries left behind by earlier tests in the same keyring cannot be
  // mistaken for this test's own.
  Uuid account = Uuid::new_v4();
};

TEST_F(Keyring, MissingEntryIsNoneAndDeletesQuietly) {
  // Two layers are checked: the outer result must succeed, and the optional inside it must be
  // empty. A missing entry is therefore an answer, not an error.
  auto got = store->get(account, SecretKind::Imap);
  ASSERT_TRUE(got) << got.error().to_string();
  EXPECT_FALSE(*got);
  // No SMTP secret was ever set for this id, so both calls delete nothing and must still succeed.
  EXPECT_TRUE(store->delete_secret(account, SecretKind::Smtp));
  EXPECT_TRUE(store->delete_secret(account, SecretKind::Smtp));
}

TEST_F(Keyring, KindsAndAccountsHaveSeparateEntries) {
  const Uuid other = Uuid::new_v4();
  // The text holds two-byte characters and a four-byte one, which shows that UTF-8 survives the
  // trip through the keyring unchanged.
  ASSERT_TRUE(store->set(account, SecretKind::Imap, "imap-pässwörd \U0001F511"));
  ASSERT_TRUE(store->set(account, SecretKind::Smtp, "smtp-secret"));
  ASSERT_TRUE(store->set(other, SecretKind::Imap, "other-secret"));

  EXPECT_EQ(store->get(account, SecretKind::Imap).value(), "imap-pässwörd \U0001F511");
  EXPECT_EQ(store->get(account, SecretKind::Smtp).value(), "smtp-secret");
  EXPECT_EQ(store->get(other, SecretKind::Imap).value(), "other-secret");

  // Removing one of the three entries must leave both its sibling of the other kind and the same
  // kind under the other account.
  ASSERT_TRUE(store->delete_secret(account, SecretKind::Imap));
  EXPECT_EQ(store->get(account, SecretKind::Imap).value(), std::nullopt);
  EXPECT_EQ(store->get(account, SecretKind::Smtp).value(), "smtp-secret");
  EXPECT_EQ(store->get(other, SecretKind::Imap).value(), "other-secret");
}

// The token and the IMAP password occupy one entry, so the last writer wins whichever setter is
// used, and either getter returns that value. The SMTP entry stays empty throughout.
TEST_F(Keyring, RefreshTokenSharesTheImapEntry) {
  ASSERT_TRUE(store->set(account, SecretKind::Imap, "password"));
  ASSERT_TRUE(store->set_refresh_token(account, "refresh-token"));
  EXPECT_EQ(store->get(account, SecretKind::Imap).value(), "refresh-token");
  ASSERT_TRUE(store->set(account, SecretKind::Imap, "new-password"));
  EXPECT_EQ(store->get_refresh_token(account).value(), "new-password");
  EXPECT_EQ(store->get(account, SecretKind::Smtp).value(), std::nullopt);
}

TEST_F(Keyring, ItemCarriesTheServiceAndTheLowerCaseAccountId) {
  // The id is given in upper case and looked up below in lower case, because attribute matching
  // compares exact strings. A fixed id is needed here to spell out the expected attribute.
  const Uuid id = *Uuid::parse("ABCDEF01-2345-4678-9ABC-DEF012345678");
  ASSERT_TRUE(store->set(id, SecretKind::Smtp, "s3cret"));
  GError* error = nullptr;
  // The attributes are passed as name and value pairs closed by a null pointer. The returned
  // string belongs to the caller and is released with secret_password_free.
  gchar* found =
      secret_password_lookup_sync(&kPlainSchema, nullptr, &error, "target", "default", "service", "dev.Vandorelle.smtp",
                                  "username", "abcdef01-2345-4678-9abc-def012345678", nullptr);
  // The message is evaluated only when the assertion fails, so error is not null when it is
  // dereferenced.
  ASSERT_EQ(error, nullptr) << error->message;
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found, "s3cret");
  secret_password_free(found);
}

TEST_F(Keyring, SecretThatIsNotTextIsAnError) {
  // The bytes 0xFF and 0xFE cannot occur in UTF-8. They are stored through libsecret under the
  // attributes the store looks up, so its read finds the item but cannot return it as text.
  SecretValue* raw = secret_value_new("\xff\xfe", 2, "application/octet-stream");
  GError* error = nullptr;
  const std::string user = account.to_string();
  ASSERT_TRUE(secret_password_store_binary_sync(&kPlainSchema, SECRET_COLLECTION_DEFAULT, "raw", raw, nullptr, &error,
                                                "target", "default", "service", "dev.Vandorelle.imap", "username",
                                                user.c_str(), nullptr));
  secret_value_unref(raw);
  auto got = store->get(account, SecretKind::Imap);
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().is_keyring());
  EXPECT_EQ(got.error().to_string(), "credential store error: the stored secret is not valid UTF-8 text");
}

TEST_F(Keyring, NoSecretReachesTheConfigurationFile) {
  testing::ScratchDir dir;
  AppConfig config;
  config.accounts.push_back(core::model::Account::create("Work", {{"anna@example.org", std::nullopt}},
                                                         {"imap.example.org", 993, {}, "anna"}));
  const Uuid id = config.accounts[0].id;
  ASSERT_TRUE(store->set(id, SecretKind::Imap, "imap-password-7f3a"));
  ASSERT_TRUE(store->set(id, SecretKind::Smtp, "smtp-password-91c2"));
  const ConfigStore config_store = ConfigStore::create(dir.path() / "config.json");
  // The configuration is saved once with both passwords in the keyring and again after the refresh
  // token has replaced the IMAP password, so each of the three strings has had a save that could
  // leak it.
  ASSERT_TRUE(config_store.save(config));
  ASSERT_TRUE(store->set_refresh_token(id, "refresh-token-d04e"));
  ASSERT_TRUE(config_store.save(config));

  // The whole directory is walked, so additional files left by a save are searched along with
  // config.json.
  for (const auto& file : std::filesystem::recursive_directory_iterator(dir.path())) {
    const std::string text = testing::read_text(file.path());
    for (const char* secret : {"imap-password-7f3a", "smtp-password-91c2", "refresh-token-d04e"}) {
      EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << file.path();
    }
  }
}

}  // namespace
}  // namespace vandorelle::config::secret_store
