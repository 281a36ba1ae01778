// The sign-in record across starts that chose different stores: found in
// the other store, moved into the chosen one, never taken for gone while a
// secret store that may hold it is absent or locked.
#include "link/auth_store.hpp"

#include <gtest/gtest.h>

#include "client_fixture.hpp"

namespace kelvora::link::testing {
namespace {

constexpr const char* AUTH = "kelvora-desktop-auth";

struct Stores {
  std::shared_ptr<MemoryStore> secrets = std::make_shared<MemoryStore>();
  std::shared_ptr<MemoryStore> files = std::make_shared<MemoryStore>();
  bool answers = true;  // whether the secret store answers (unlocked, running)

  std::shared_ptr<AuthStore> start(bool secrets_chosen) {
    return std::make_shared<AuthStore>(
        AuthStoreParts{secrets, files, secrets_chosen, [this] { return answers; }});
  }
};

TEST(AuthStore, ARecordInTheOtherStoreIsMovedIntoTheChosenOne) {
  for (bool secrets_chosen : {true, false}) {
    SCOPED_TRACE(secrets_chosen ? "file store, then the secret store"
                                : "secret store, then the file store");
    Stores s;
    ASSERT_TRUE((secrets_chosen ? *s.files : *s.secrets).set(AUTH, "record"));
    auto store = s.start(secrets_chosen);
    EXPECT_EQ(store->get(AUTH), "record");
    EXPECT_EQ((secrets_chosen ? *s.secrets : *s.files).get(AUTH), "record");
    EXPECT_FALSE((secrets_chosen ? *s.files : *s.secrets).get(AUTH)) << "the leftover is deleted";
    EXPECT_EQ(store->get(AUTH), "record");
  }
}

TEST(AuthStore, ASecretStoreThatIsAbsentOrLockedLeavesTheRecordUnreadableNotGone) {
  Stores s;
  ASSERT_TRUE(s.start(true)->set(AUTH, "record"));  // one start with the secret store
  EXPECT_EQ(s.files->get(AUTH), std::nullopt) << "no secret in the file store";

  s.answers = false;  // the next start finds it locked (or absent)
  auto store = s.start(false);
  EXPECT_FALSE(store->get(AUTH));
  EXPECT_TRUE(store->unreadable(AUTH));

  s.answers = true;  // unlocked later in the same run
  EXPECT_EQ(store->get(AUTH), "record");
  EXPECT_FALSE(store->unreadable(AUTH));
  EXPECT_FALSE(s.secrets->get(AUTH));
}

TEST(AuthStore, ARemovedRecordIsGoneFromBothAndNotUnreadable) {
  Stores s;
  auto store = s.start(true);
  ASSERT_TRUE(store->set(AUTH, "record"));
  ASSERT_TRUE(store->remove(AUTH));
  s.answers = false;
  auto next = s.start(false);
  EXPECT_FALSE(next->get(AUTH));
  EXPECT_FALSE(next->unreadable(AUTH)) << "signed out for sure";
}

using LockedKeyringTest = ClientTest;

TEST_F(LockedKeyringTest, TheClientWaitsForTheStoreInsteadOfSigningOut) {
  Stores s;
  ASSERT_TRUE(
      s.start(true)->set(AUTH, record("refresh-old", clock_->now_ms() / 1000 + 3600).dump()));
  s.answers = false;
  auto auth = s.start(false);
  auto created =
      BackendClient::create({BASE, KEY, AddressPolicy::production, false}, http_, auth, clock_);
  ASSERT_TRUE(created);
  const SessionResult locked = (*created)->getSession();
  EXPECT_TRUE(locked.waiting());
  EXPECT_FALSE(locked.signed_out());
  EXPECT_FALSE((*created)->rpc("desktop_poll", {{"p_device", "d"}}).ok());
  EXPECT_TRUE(http_->sent().empty()) << "nothing is sent with the key in place of the token";

  s.answers = true;
  const SessionResult unlocked = (*created)->getSession();
  ASSERT_TRUE(unlocked.session());
  EXPECT_EQ(unlocked.session()->refresh_token, "refresh-old");
}

}  // namespace
}  // namespace kelvora::link::testing
