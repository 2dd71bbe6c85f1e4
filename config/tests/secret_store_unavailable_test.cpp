#include <gtest/gtest.h>

#include "config/secret_store.hpp"
#include "config/tests/test_env.hpp"

namespace vandorelle::config::secret_store {
namespace {

// Without a Secret Service every operation fails with the Keyring case
// (a missing service is not a missing entry).
TEST(KeyringWithoutService, EveryOperationReportsTheCredentialStoreError) {
  testing::EnvGuard env;
  env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vandorelle-test-bus");
  const KeyringSecretStore store;
  const core::Uuid id = core::Uuid::new_v4();
  auto got = store.get(id, SecretKind::Imap);
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().is_keyring());
  EXPECT_TRUE(got.error().to_string().starts_with("credential store error: ")) << got.error().to_string();
  auto set = store.set(id, SecretKind::Imap, "secret-value");
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error().to_string().find("secret-value"), std::string::npos);
  EXPECT_FALSE(store.delete_secret(id, SecretKind::Smtp));
}

}  // namespace
}  // namespace vandorelle::config::secret_store
