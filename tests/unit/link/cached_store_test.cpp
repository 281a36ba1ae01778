// The cache over a store: each key read once, writes and removals kept as
// they went through, and nothing kept that was not certain.
#include "link/cached_store.hpp"

#include <gtest/gtest.h>

#include <map>

#include "link/memory_store.hpp"

namespace kelvora::link {
namespace {

constexpr const char* KEY = "kelvora-device-id";

// A memory store that counts its reads and can refuse writes or hold a
// value it cannot read now (as a locked secret store does).
class WatchedStore final : public KeyValueStore {
 public:
  std::optional<std::string> get(const std::string& key) override {
    ++reads[key];
    if (locked) return std::nullopt;
    return values.get(key);
  }
  common::Result<void> set(const std::string& key, const std::string& value) override {
    if (refuses_writes) return common::failure("refused");
    return values.set(key, value);
  }
  common::Result<void> remove(const std::string& key) override {
    if (refuses_writes) return common::failure("refused");
    return values.remove(key);
  }
  bool unreadable(const std::string&) override { return locked; }

  MemoryStore values;
  std::map<std::string, int> reads;
  bool refuses_writes = false;
  bool locked = false;
};

struct Cached {
  std::shared_ptr<WatchedStore> beneath = std::make_shared<WatchedStore>();
  CachedStore store{beneath};
  int reads() { return beneath->reads[KEY]; }
};

TEST(CachedStore, AValueOrAnAbsenceIsReadOnceAndKept) {
  for (const std::optional<std::string>& stored :
       {std::optional<std::string>("device-1"), std::optional<std::string>()}) {
    SCOPED_TRACE(stored.value_or("absent"));
    Cached c;
    if (stored) {
      ASSERT_TRUE(c.beneath->values.set(KEY, *stored));
    }
    for (int i = 0; i < 5; ++i) EXPECT_EQ(c.store.get(KEY), stored);
    EXPECT_EQ(c.reads(), 1);
    EXPECT_FALSE(c.store.unreadable(KEY));
    // Another key is a read of its own.
    EXPECT_FALSE(c.store.get("kelvora-desktop-auth"));
    EXPECT_EQ(c.beneath->reads["kelvora-desktop-auth"], 1);
  }
}

TEST(CachedStore, WritesAndRemovalsGoThroughAndAreKeptWithoutAReadBack) {
  Cached c;
  ASSERT_TRUE(c.store.set(KEY, "device-1"));
  EXPECT_EQ(c.beneath->values.get(KEY), "device-1");
  EXPECT_EQ(c.store.get(KEY), "device-1");
  ASSERT_TRUE(c.store.set(KEY, "device-2"));
  EXPECT_EQ(c.store.get(KEY), "device-2");
  ASSERT_TRUE(c.store.remove(KEY));
  EXPECT_FALSE(c.beneath->values.get(KEY));
  EXPECT_FALSE(c.store.get(KEY));
  EXPECT_EQ(c.reads(), 0);
}

TEST(CachedStore, AFailedWriteOrRemovalFailsButIsKeptAndTriedAgainUntilItSticks) {
  for (const bool removing : {false, true}) {
    SCOPED_TRACE(removing ? "remove" : "set");
    Cached c;
    ASSERT_TRUE(c.beneath->values.set(KEY, "device-1"));
    EXPECT_EQ(c.store.get(KEY), "device-1");
    c.beneath->refuses_writes = true;  // a full disk, say
    EXPECT_FALSE(removing ? c.store.remove(KEY) : c.store.set(KEY, "device-2"));
    const std::optional<std::string> wanted =
        removing ? std::nullopt : std::optional<std::string>("device-2");
    EXPECT_EQ(c.store.get(KEY), wanted) << "never the older value beneath";
    EXPECT_TRUE(c.store.unwritten(KEY));
    EXPECT_EQ(c.beneath->values.get(KEY), "device-1");

    c.beneath->refuses_writes = false;  // space again
    EXPECT_EQ(c.store.get(KEY), wanted);
    EXPECT_FALSE(c.store.unwritten(KEY));
    EXPECT_EQ(c.beneath->values.get(KEY), wanted) << "the next read wrote it";
    EXPECT_EQ(c.reads(), 1);
  }
}

TEST(CachedStore, AValueThatCannotBeReadNowIsAskedForAgainUntilItCanBe) {
  Cached c;
  ASSERT_TRUE(c.beneath->values.set(KEY, "record"));
  c.beneath->locked = true;
  EXPECT_FALSE(c.store.get(KEY));
  EXPECT_TRUE(c.store.unreadable(KEY));
  EXPECT_FALSE(c.store.get(KEY));
  EXPECT_EQ(c.reads(), 2);

  c.beneath->locked = false;  // unlocked later in the same run
  EXPECT_EQ(c.store.get(KEY), "record");
  EXPECT_FALSE(c.store.unreadable(KEY));
  c.beneath->locked = true;  // kept: a later lock does not lose it
  EXPECT_EQ(c.store.get(KEY), "record");
  EXPECT_FALSE(c.store.unreadable(KEY));
  EXPECT_EQ(c.reads(), 3);
}

}  // namespace
}  // namespace kelvora::link
