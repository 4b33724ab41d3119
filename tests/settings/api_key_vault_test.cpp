/*
 * Stores, reads and deletes the API key in the test keyring, and uses an in-memory fake to provoke
 * store errors and unreadable content. Writes and deletes go through an entry opened from the
 * host, while reads take the host directly. The keyring tests share one item under a fixed service
 * and user name, so each must start without a key and the fixture deletes whatever is left.
 */
#include "settings/api_key_vault.h"

#include <gtest/gtest.h>

#include <memory>

#include "host/runtime.h"
#include "host/settings_commands.h"
#include "support/fake_secret_store.h"
#include "support/test_keyring.h"

namespace corvell {
namespace {

using testing::FakeSecretStore;

// The real Secret Service of the test keyring. Without one these tests fail: they never skip.
class KeyVaultTest : public ::testing::Test {
 protected:
  // The keyring outlives the fixture, so a key left here would break the next test's check that
  // none is stored. The result is dropped because a test may have deleted the key already.
  void TearDown() override {
    if (auto entry = open_key_entry(host_)) (void)delete_api_key(*entry);
  }

  // Throws because there is no entry to return. The recorded expectation alone would let the code
  // go on and dereference an error.
  ApiKeyEntry entry() const {
    auto opened = open_key_entry(host_);
    EXPECT_TRUE(opened) << opened.error();
    if (!opened) throw std::runtime_error("the test keyring cannot be reached");
    return *opened;
  }

  bool has_key() const {
    auto has = has_api_key(host_);
    EXPECT_TRUE(has) << has.error();
    return has && *has;
  }

  // Gives nullopt both for an error and for no key, but an error also fails the test. The text is
  // copied out because the key object ends with this call.
  std::optional<std::string> read_key() const {
    auto key = read_api_key(host_);
    EXPECT_TRUE(key) << key.error();
    if (!key || !*key) return std::nullopt;
    return std::string((*key)->view());
  }

  // Declared before host_, which is built from it; members are constructed in declaration order.
  Runtime runtime_{1, 1};
  HostHandle host_{runtime_, nullptr, testing::test_keyring()};
};

TEST_F(KeyVaultTest, StoresReplacesAndDeletesTheKeyAsOneTextItem) {
  const auto item = entry();
  EXPECT_EQ(item.name.service, "com.corvell.desktop.llm");
  EXPECT_EQ(item.name.user, "api-key");
  EXPECT_EQ(read_key(), std::nullopt);
  EXPECT_FALSE(has_key());

  ASSERT_TRUE(store_api_key(item, "sk-first 密钥"));
  EXPECT_EQ(read_key(), "sk-first 密钥");
  EXPECT_TRUE(has_key());
  // The vault keeps surrounding blanks as they are. Trimming happens earlier, when save_settings
  // takes the key from a request.
  ASSERT_TRUE(store_api_key(item, "  sk-second\t"));
  EXPECT_EQ(read_key(), "  sk-second\t");  // returned as stored
  // One item, found by the schema and the user attribute, holding the key as text.
  EXPECT_EQ(
      testing::keyring_lookup(testing::test_keyring_service("com.corvell.desktop.llm"), "api-key"),
      "  sk-second\t");

  EXPECT_TRUE(delete_api_key(item));
  EXPECT_EQ(read_key(), std::nullopt);
  EXPECT_FALSE(has_key());
  EXPECT_TRUE(delete_api_key(item));  // deleting an absent key succeeds
}

TEST_F(KeyVaultTest, ABlankStoredKeyCountsAsNoKey) {
  // The store accepts this text, and it is the read that treats it as no key. U+3000, the
  // ideographic space, counts as blank like the ASCII ones.
  ASSERT_TRUE(store_api_key(entry(), " \t\u3000\n"));
  EXPECT_EQ(read_key(), std::nullopt);
  EXPECT_FALSE(has_key());
}

TEST_F(KeyVaultTest, RefusesKeysOverTheLengthLimitAndKeepsTheStoredOne) {
  const std::string emoji = "\U0001F511";  // two UTF-16 code units
  struct Case {
    std::string key;
    bool fits;
  };
  std::string mixed;
  // 640 emoji of two units each make 1280 units, or 2560 bytes in UTF-16, which is exactly the
  // limit. One more "k" makes 1281 units and 2562 bytes.
  for (int i = 0; i < 640; ++i) mixed += emoji;
  const Case cases[] = {
      {std::string(1280, 'k'), true},
      {std::string(1281, 'k'), false},
      {mixed, true},
      {mixed + "k", false},
      {std::string(1280, 'x').replace(0, 3, "é"), true},  // é is one unit in two bytes
  };
  const auto item = entry();
  ASSERT_TRUE(store_api_key(item, "sk-kept"));
  for (const auto& c : cases) {
    auto stored = store_api_key(item, c.key);
    EXPECT_EQ(stored.has_value(), c.fits) << c.key.size();
    if (c.fits) {
      EXPECT_EQ(read_key(), c.key);
      // Puts the known key back, so that a refusal in the next case has something definite to
      // leave untouched.
      ASSERT_TRUE(store_api_key(item, "sk-kept"));
    } else {
      EXPECT_EQ(stored.error(),
                "无法保存 API 密钥：the key is longer than the platform limit of 2560 bytes");
      EXPECT_EQ(read_key(), "sk-kept");
    }
  }
}

// Failures of the store, which the real one cannot be made to produce.
TEST(KeyVaultFailures, NameTheOperationAndCarryTheStoresDescription) {
  auto store = std::make_shared<FakeSecretStore>();
  Runtime runtime(1, 1);
  const HostHandle host(runtime, nullptr, store);
  const platform::SecretName name{"com.corvell.desktop.llm", "api-key"};
  store->put(name, "sk-secret");

  store->fail(FakeSecretStore::Operation::connect, "no bus");
  EXPECT_EQ(open_key_entry(host).error(), testing::key_store_unreachable() + "no bus");
  EXPECT_EQ(read_api_key(host).error(), testing::key_store_unreachable() + "no bus");

  // Replaces the connect failure set above: this read gets past connecting and fails one step
  // later.
  store->fail(FakeSecretStore::Operation::read, "locked");
  EXPECT_EQ(read_api_key(host).error(), "无法读取 API 密钥：locked");

  store->fail(FakeSecretStore::Operation::write, "denied");
  // Opening still works while writes fail, so the error below comes from the store step and not
  // from the entry.
  const auto entry = open_key_entry(host);
  ASSERT_TRUE(entry);
  EXPECT_EQ(store_api_key(*entry, "sk-new").error(), "无法保存 API 密钥：denied");

  store->fail(FakeSecretStore::Operation::remove, "busy");
  EXPECT_EQ(delete_api_key(*entry).error(), "无法删除 API 密钥：busy");
  EXPECT_EQ(store->get(name), "sk-secret");
}

TEST(KeyVaultFailures, AStoredKeyThatIsNotTextFailsTheReadAndStaysStored) {
  auto store = std::make_shared<FakeSecretStore>();
  Runtime runtime(1, 1);
  const HostHandle host(runtime, nullptr, store);
  const platform::SecretName name{"com.corvell.desktop.llm", "api-key"};
  // The bytes FF and FE never occur in UTF-8. They are put straight into the fake, without going
  // through store_api_key.
  store->put(name, "sk-\xFF\xFE");
  auto key = read_api_key(host);
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error(), "无法读取 API 密钥：the stored key is not valid UTF-8 text");
  EXPECT_EQ(store->get(name), "sk-\xFF\xFE");
}

}  // namespace
}  // namespace corvell
