/*
 * Checks how PluginBase keeps attached interfaces, finds them by id, detaches them and lets go of
 * them when it is destroyed. The local classes act as plugins whose release leaves a trace in a
 * log, a notification list or a counter, and the tests compare that trace. The second argument of
 * addInterface decides ownership: 1 makes the destructor release the interface, 0 leaves it alone.
 * The last test pins the order of the virtual functions.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "znutils/core/PluginBase.h"
#include "znutils/testing/VtableSlots.h"

namespace {

// Records which interfaces were released, in order.
struct Log {
  std::vector<std::string> released;
};

class TestInterface : public PluginInterface {
public:
  TestInterface(uint64_t id, const char *name, PluginBase *owner, Log *log)
      : id_(id), name_(name), owner_(owner), log_(log) {}
  uint64_t getInterfaceId() override { return id_; }
  PluginBase *getOwner() override { return owner_; }
  // Logs before calling the base version, which tells the owner. The object itself stays alive, so
  // stack instances can be released, even twice.
  void release() override {
    log_->released.push_back(name_);
    PluginInterface::release();
  }

private:
  uint64_t id_;
  const char *name_;
  PluginBase *owner_;
  Log *log_;
};

class Host : public PluginBase {
public:
  void onInterfaceReleased(PluginInterface *iface) override { notified.push_back(iface); }
  std::vector<PluginInterface *> notified;
};

// An interface that owns its memory deletes itself on release.
class SelfDeleting : public PluginInterface {
public:
  explicit SelfDeleting(int *deleted) : deleted_(deleted) {}
  // Counts through a pointer, since the object is gone when the test looks.
  ~SelfDeleting() override { ++*deleted_; }
  uint64_t getInterfaceId() override { return 0x2020113014ull; }
  PluginBase *getOwner() override { return nullptr; }
  const char *getInterfaceName() override { return "EXT_PROGRESS_CALLBACK_ONCE"; }
  void release() override { delete this; }

private:
  int *deleted_;
};

} // namespace

TEST(PluginBase, QueryFindsNewestAttachment) {
  Log log;
  PluginBase object;
  EXPECT_EQ(object.queryInterface(1), nullptr);
  // These die before object does, so they are attached with 0: its destructor must not call
  // release on them.
  TestInterface older(1, "older", &object, &log), newer(1, "newer", &object, &log), other(2, "other", &object, &log);
  EXPECT_TRUE(object.addInterface(nullptr, 0)); // null entries are skipped
  EXPECT_TRUE(object.addInterface(&older, 0));
  EXPECT_TRUE(object.addInterface(&other, 0));
  EXPECT_TRUE(object.addInterface(&newer, 0));
  EXPECT_EQ(object.queryInterface(1), &newer);
  EXPECT_EQ(object.queryInterface(2), &other);
  EXPECT_EQ(object.queryInterface(3), nullptr);

  EXPECT_TRUE(object.removeInterface(&newer));
  EXPECT_EQ(object.queryInterface(1), &older);
  TestInterface stranger(1, "stranger", &object, &log);
  EXPECT_FALSE(object.removeInterface(&stranger));
  EXPECT_EQ(object.queryInterface(1), &older);
  EXPECT_TRUE(log.released.empty()); // removal never releases
}

TEST(PluginBase, DestructionReleasesOwnedOldestFirst) {
  Log log;
  auto host = std::make_unique<Host>();
  TestInterface a(1, "a", host.get(), &log), b(2, "b", host.get(), &log), c(3, "c", host.get(), &log),
      d(4, "d", host.get(), &log);
  host->addInterface(&a, 1);
  host->addInterface(&b, 0); // not owned: never released
  host->addInterface(&c, 1);
  host->addInterface(&d, 1);
  host->addInterface(&a, 1); // attached twice: released twice
  // Destroyed while a to d still exist. Host adds no destructor code, so the releases run in
  // ~PluginBase, where virtual calls no longer reach Host::onInterfaceReleased.
  host.reset();
  // Newest first would give a, d, c, a.
  EXPECT_EQ(log.released, (std::vector<std::string>{"a", "c", "d", "a"}));
}

TEST(PluginBase, BaseReleaseTellsOwner) {
  Log log;
  Host host;
  TestInterface iface(5, "x", &host, &log);
  iface.release();
  ASSERT_EQ(host.notified.size(), 1u);
  EXPECT_EQ(host.notified[0], &iface);
  TestInterface orphan(6, "y", nullptr, &log);
  orphan.release(); // no owner: nothing to tell
  EXPECT_EQ(iface.getInterfaceName(), nullptr);
}

TEST(PluginBase, OwnedSelfDeletingInterface) {
  int deleted = 0;
  {
    PluginBase object;
    // Not deleted here: flag 1 hands it to object, whose destructor calls release, which runs
    // delete this at the end of the block.
    auto *ext = new SelfDeleting(&deleted);
    object.addInterface(ext, 1);
    EXPECT_STREQ(object.queryInterface(0x2020113014ull)->getInterfaceName(), "EXT_PROGRESS_CALLBACK_ONCE");
  }
  EXPECT_EQ(deleted, 1);
}

#ifdef ZN_TEST_HAS_VTABLE_SLOTS
// Compiled callers reach a virtual function by its slot number, so inserting or reordering one
// breaks them. addInterface is expected at 4: two destructor entries, then queryInterface at 2 and
// onInterfaceReleased at 3.
TEST(PluginBase, OperationsInTheirSlots) {
  // The destructor takes slots 0 and 1; the operations follow in order.
  using ZnTest::vtableSlot;
  struct Row {
    const char *name;
    std::ptrdiff_t slot, expected;
  } rows[] = {
      {"queryInterface", vtableSlot(&PluginBase::queryInterface), 2},
      {"onInterfaceReleased", vtableSlot(&PluginBase::onInterfaceReleased), 3},
      {"addInterface", vtableSlot(&PluginBase::addInterface), 4},
      {"removeInterface", vtableSlot(&PluginBase::removeInterface), 5},
      {"getInterfaceId", vtableSlot(&PluginInterface::getInterfaceId), 2},
      {"getOwner", vtableSlot(&PluginInterface::getOwner), 3},
      {"getInterfaceName", vtableSlot(&PluginInterface::getInterfaceName), 4},
      {"release", vtableSlot(&PluginInterface::release), 5},
  };
  for (const Row &r : rows)
    EXPECT_EQ(r.slot, r.expected) << r.name;
}
#endif
