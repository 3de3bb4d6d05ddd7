// The descriptor frame: descriptors, instances, the library descriptor, the
// registration list, host registration, failures and teardown order.

#include <gtest/gtest.h>

#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame/DummyClass.h"
#include "frame/Library.h"
#include "zuno/CoreDiagnostics.h"
#include "zuno/PluginCategory.h"
#include "zuno/ZunoPluginInterface.h"

namespace StubDesc {
namespace {

using namespace Rows;

// The count of two rows reappears in the host test, which expects 2 declarations for a type that
// uses them.
constexpr ParamRow kTwoRows[] = {Float("size", 1.5f), Int("mode", 2)};

// The class id is larger than 4294967295, so any step that narrows it to 32 bits changes it and
// fails the test.
const TypeDesc kVolume{"TestVolume", 201406091543ull,
                       {PluginCategory::Plugin, PluginCategory::SceneObject, PluginCategory::VolumeShader},
                       rowsOf(kTwoRows)};
// The empty case: no category beyond Plugin and no rows, yet still a valid type.
const TypeDesc kBare{"TestBare", 2005052601ull, {PluginCategory::Plugin, PluginCategory::Plugin}, kNoRows};
const TypeDesc kThird{"TestThird", 7ull, {PluginCategory::Plugin, PluginCategory::SceneSettings}, rowsOf(kTwoRows)};

// The refused row sits in the middle, so the failure comes after one declaration has succeeded and
// before the last is tried.
constexpr ParamRow kRefusedRows[] = {Bool("fine", true), Int("refused", 1), Bool("never", false)};
const TypeDesc kRefused{"TestRefused", 8ull, {PluginCategory::Plugin, PluginCategory::Plugin}, rowsOf(kRefusedRows)};

/// Collects descriptors; answers 0 after `stopAfter` visits.
class Visitor final : public PluginDescVisitor {
public:
  // The default of -1 can never equal the number of names, so such a visitor sees every
  // descriptor.
  explicit Visitor(int stopAfter = -1) : stopAfter_(stopAfter) {}
  int visit(PluginDesc *desc) override {
    names.push_back(desc->getTypeName());
    // The name is stored before the comparison, so the descriptor that stops the walk is recorded
    // too: with stopAfter 1 the first visit makes the size 1 and answers 0.
    return static_cast<int>(names.size()) == stopAfter_ ? 0 : 1;
  }
  std::vector<std::string> names;

private:
  int stopAfter_;
};

TEST(Descriptor, AnswersItsTypeData) {
  DummyClassDesc desc(kVolume);
  EXPECT_EQ(desc.getClassId(), 201406091543ull); // above 32 bits, whole
  EXPECT_STREQ(desc.getTypeName(), "TestVolume");
  EXPECT_STREQ(desc.getInfoText(), "Dummy");
  EXPECT_TRUE(desc.supportsInterface(0x7776FFFF));
  EXPECT_TRUE(desc.supportsInterface(0x2005072410ull));
  // This is the id above without its leading 0x20, which is what a cut to 32 bits would leave.
  EXPECT_FALSE(desc.supportsInterface(0x05072410ull)) << "ids are compared in all 64 bits";
  EXPECT_FALSE(desc.supportsInterface(0));
  EXPECT_EQ(desc.queryInterface(0x7776FFFF), nullptr) << "only instances answer categories";
  EXPECT_EQ(desc.reservedQueryA(), 0);
  EXPECT_EQ(desc.reservedQueryB(), 0);
  EXPECT_EQ(desc.reservedQueryC(), 0);

  DummyClassDesc bare(kBare);
  EXPECT_TRUE(bare.supportsInterface(0x7776FFFF));
  EXPECT_FALSE(bare.supportsInterface(PluginCategory::SceneSettings));
  ASSERT_NE(bare.parameterListDesc, nullptr) << "an empty description is still complete";
  EXPECT_TRUE(bare.parameterListDesc->declarations().empty());
}

TEST(Instance, AnswersMarkerInterfaceOrNull) {
  DummyClassDesc desc(kVolume);
  // Counts are compared with a baseline, so lists that are alive for other reasons do not disturb
  // the result.
  int64_t lists = ZnUtils::liveParameterLists();
  ::Plugin *instance = desc.createInstance();
  EXPECT_EQ(ZnUtils::liveParameterLists(), lists + 1);
  EXPECT_EQ(instance->getDesc(), &desc);

  // A category is answered with a fixed marker value instead of an object. Callers may test it for
  // null but must not dereference it.
  for (uint64_t category : {PluginCategory::SceneObject, PluginCategory::VolumeShader})
    EXPECT_EQ(reinterpret_cast<uintptr_t>(instance->queryInterface(category)), kCategoryMarker);
  // Unlike the categories, this id yields a real interface object, owned by the instance, that can
  // be called.
  PluginInterface *iface = instance->queryInterface(0x7776FFFF);
  ASSERT_NE(iface, nullptr);
  EXPECT_NE(reinterpret_cast<uintptr_t>(iface), kCategoryMarker);
  EXPECT_EQ(iface->getInterfaceId(), 0x7776FFFFull);
  EXPECT_EQ(iface->getOwner(), instance);
  EXPECT_STREQ(iface->getName(), "EXT_ZUNO_PLUGIN");
  EXPECT_EQ(instance->queryInterface(0x05072410ull), nullptr);
  EXPECT_EQ(instance->queryInterface(PluginCategory::Light), nullptr);

  // Values go through the instance's own list.
  auto *plugin = static_cast<ZnUtils::ZunoPluginInterface *>(iface);
  ZnUtils::ZunoPluginParameter size("size", 2.5f);
  ZnUtils::ZunoPluginParameter unknown("nothing", 1);
  EXPECT_EQ(plugin->setParameter(&size), 1);
  // A name the type does not declare is refused with 0.
  EXPECT_EQ(plugin->setParameter(&unknown), 0);
  ASSERT_NE(plugin->getParameter("size"), nullptr);
  EXPECT_EQ(std::get<float>(plugin->getParameter("size")->value()), 2.5f);
  // "mode" is declared with default 2 but was not set on this instance, so the lookup gives null
  // and not the default.
  EXPECT_EQ(plugin->getParameter("mode"), nullptr);

  instance->setName("node1");
  EXPECT_STREQ(instance->name(), "node1");
  // Null clears the name, and name() then returns null rather than an empty string.
  instance->setName(nullptr);
  EXPECT_EQ(instance->name(), nullptr);

  desc.deleteInstance(instance);
  // Deleting null is allowed and leaves the list count as it was.
  desc.deleteInstance(nullptr);
  EXPECT_EQ(ZnUtils::liveParameterLists(), lists);

  DummyClassDesc bare(kBare);
  ::Plugin *plain = bare.createInstance();
  EXPECT_EQ(plain->queryInterface(PluginCategory::SceneSettings), nullptr) << "no category, no marker";
  EXPECT_NE(plain->queryInterface(0x7776FFFF), nullptr);
  bare.deleteInstance(plain);
}

TEST(Instance, WithoutCompleteDescriptionHasNoList) {
  DummyClassDesc desc(kVolume);
  desc.parameterListDesc = nullptr; // as while the description is being built
  int64_t lists = ZnUtils::liveParameterLists();
  ::Plugin *instance = desc.createInstance();
  EXPECT_EQ(ZnUtils::liveParameterLists(), lists);
  // The interface is still handed out without a description; its setter then answers 0 and its
  // getter null.
  auto *plugin = static_cast<ZnUtils::ZunoPluginInterface *>(instance->queryInterface(0x7776FFFF));
  ZnUtils::ZunoPluginParameter size("size", 2.5f);
  EXPECT_EQ(plugin->setParameter(&size), 0);
  EXPECT_EQ(plugin->getParameter("size"), nullptr);
  desc.deleteInstance(instance);
}

TEST(Instance, FailingListCreationLeavesNothing) {
  DummyClassDesc desc(kVolume);
  // The switch outlives this test, so it has to be turned off again below or later instances would
  // fail as well.
  ZnUtils::failNewParameterLists(true);
  EXPECT_THROW(desc.createInstance(), std::bad_alloc);
  ZnUtils::failNewParameterLists(false);
}

TEST(LibraryDescriptor, EnumeratesInReverseRegistrationOrder) {
  const TypeDesc *order[] = {&kVolume, &kBare, &kThird};
  Library lib(order);
  PluginLibDesc *libDesc = lib.libDesc();
  EXPECT_STREQ(libDesc->getName(), "Dummy Library");
  EXPECT_STREQ(libDesc->getDescription(), "");

  // Without a visitor the call only counts, and gives the full number of descriptors.
  EXPECT_EQ(libDesc->enumerateDescs(nullptr), 3);
  Visitor all;
  EXPECT_EQ(libDesc->enumerateDescs(&all), 3);
  EXPECT_EQ(all.names, (std::vector<std::string>{"TestThird", "TestBare", "TestVolume"}));
  Visitor first(1);
  EXPECT_EQ(libDesc->enumerateDescs(&first), 1) << "the one that answered 0 counts";
  EXPECT_EQ(first.names, std::vector<std::string>{"TestThird"});
  // Visits TestThird and TestBare, gets 0 from the second and never reaches TestVolume, hence 2.
  Visitor two(2);
  EXPECT_EQ(libDesc->enumerateDescs(&two), 2);

  auto *version = static_cast<PluginLibVersionInfoInterface *>(libDesc->queryInterface(2022030201));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->getApiMajorVersion(), 6);
  EXPECT_EQ(version->getInterfaceId(), 2022030201ull);
  EXPECT_EQ(version->getOwner(), nullptr);
  EXPECT_STREQ(version->getName(), "EXT_PLUGIN_LIB_VERSION_INFO_INTERFACE");
  EXPECT_EQ(libDesc->queryInterface(0x7776FFFF), nullptr);
}

// Remembers which description went when, and whether the list was gone then.
struct Teardown {
  // Maps the address of a parameter description to its type name. The names are collected
  // beforehand, so the hook needs only the address of the object being destroyed.
  std::map<const void *, std::string> names;
  std::vector<std::string> order;
  // Stays null in tests that do not check the list, and the hook then skips that check.
  const Library *lib = nullptr;
  // Starts true, and a single description destroyed while the list still has a head turns it false
  // for good.
  bool listFreedFirst = true;
  // Holds every description reported, including those without an entry in names.
  std::vector<const void *> destroyed;
};

// The context is the Teardown passed in with the hook, so it must stay alive until the hook is
// removed.
void onDestroyed(const ZnUtils::ZunoParameterListDesc *desc, void *context) {
  auto *t = static_cast<Teardown *>(context);
  t->destroyed.push_back(desc);
  auto it = t->names.find(desc);
  if (it == t->names.end())
    return;
  t->order.push_back(it->second);
  // A remaining head means that list nodes still exist while a description they lead to is going
  // away.
  if (t->lib && t->lib->registry().head())
    t->listFreedFirst = false;
}

TEST(Library, TearsDownListFirstThenLastRegisteredFirst) {
  // Declared outside the block because the library is destroyed at the block's end, and the hook
  // writes here during that time.
  Teardown t;
  {
    const TypeDesc *order[] = {&kVolume, &kBare, &kThird};
    Library lib(order);
    t.lib = &lib;
    Visitor all;
    lib.libDesc()->enumerateDescs(&all);
    for (const PluginDescListNode *n = lib.registry().head(); n; n = n->next) {
      auto *d = static_cast<DummyClassDesc *>(n->desc);
      // The key must be the descriptor's own parameter description, since its address is what the
      // hook receives.
      t.names[&d->ownParameterListDesc] = d->getTypeName();
    }
    // Set last in the block, so that what it records comes from the library's teardown.
    ZnUtils::setDescriptionDestroyedHook(onDestroyed, &t);
  }
  ZnUtils::setDescriptionDestroyedHook(nullptr, nullptr);
  EXPECT_EQ(t.order, (std::vector<std::string>{"TestThird", "TestBare", "TestVolume"}));
  EXPECT_TRUE(t.listFreedFirst);
}

TEST(Library, RefusedDeclarationLeavesTheTypeOffTheList) {
  Teardown t;
  Library lib;
  lib.registerType(kVolume);
  // Taken after the first type is registered, so the count must return to exactly this value once
  // the failed registration is undone.
  int64_t descs = ZnUtils::liveParameterListDescs();
  ZnUtils::failDeclarationsNamed("refused");
  ZnUtils::setDescriptionDestroyedHook(onDestroyed, &t);
  EXPECT_THROW(lib.registerType(kRefused), std::runtime_error);
  // Removed before the checks, so that destroying the library at the end of the test adds nothing
  // to the record.
  ZnUtils::setDescriptionDestroyedHook(nullptr, nullptr);
  ZnUtils::failDeclarationsNamed("");

  EXPECT_EQ(t.destroyed.size(), 1u) << "the half-built description is destroyed once";
  EXPECT_EQ(ZnUtils::liveParameterListDescs(), descs);
  // Only the earlier type remains: the failed one was not linked into the list, even for a moment
  // after the exception.
  EXPECT_EQ(lib.libDesc()->enumerateDescs(nullptr), 1);
  Visitor all;
  lib.libDesc()->enumerateDescs(&all);
  EXPECT_EQ(all.names, std::vector<std::string>{"TestVolume"});
  lib.registerType(kRefused); // accepted once the core no longer refuses
  EXPECT_EQ(lib.libDesc()->enumerateDescs(nullptr), 2);
}

// A host object with or without the host interface.
class TestHost final : public ZnUtils::ZunoPluginHostInterface {
public:
  // Keeps a reference, so the owner must outlive this host.
  explicit TestHost(PluginBase &owner) : owner_(owner) {}
  PluginBase *getOwner() override { return &owner_; }
  int registerPlugin(PluginDesc *desc) override {
    registered.push_back(desc);
    return 1;
  }
  int unregisterPlugin(PluginDesc *desc) override {
    unregistered.push_back(desc);
    return 1;
  }
  void acceptParameters(PluginDesc *desc, const ZnUtils::ZunoParameterListDesc &params) override {
    // Stores the number of declarations rather than a reference to the list, which gives 2 for
    // kVolume and 0 for kBare.
    parameters.emplace_back(desc, params.declarations().size());
  }
  std::vector<PluginDesc *> registered, unregistered;
  std::vector<std::pair<PluginDesc *, size_t>> parameters;

private:
  PluginBase &owner_;
};

TEST(Descriptor, RegistersWithHostsThatOfferTheHostInterface) {
  DummyClassDesc desc(kVolume);
  DummyClassDesc bare(kBare);
  // A null host is accepted by both calls and ignored.
  desc.registerWithHost(nullptr);
  desc.unregisterFromHost(nullptr);

  PluginBase silent; // answers nothing
  desc.registerWithHost(&silent);

  PluginBase hostObject;
  TestHost host(hostObject);
  // The 0 means that the object does not release the interface when it goes away, which suits a
  // host living on the stack.
  hostObject.addInterface(&host, 0);
  desc.registerWithHost(&hostObject);
  bare.registerWithHost(&hostObject);
  EXPECT_EQ(host.registered, (std::vector<PluginDesc *>{&desc, &bare}));
  EXPECT_EQ(host.parameters,
            (std::vector<std::pair<PluginDesc *, size_t>>{{&desc, 2u}, {&bare, 0u}}));

  // Simulates an incomplete description. The host's parameter record must stay at the two entries
  // made before.
  desc.parameterListDesc = nullptr;
  desc.registerWithHost(&hostObject);
  EXPECT_EQ(host.parameters.size(), 2u) << "no parameters without a complete description";
  // Points back to the description held inside the descriptor itself.
  desc.parameterListDesc = &desc.ownParameterListDesc;

  desc.unregisterFromHost(&hostObject);
  EXPECT_EQ(host.unregistered, std::vector<PluginDesc *>{&desc});
}

// An interface that records its releases.
class Probe final : public PluginInterface {
public:
  // All probes append to one shared vector, so it shows the order of releases across them.
  Probe(PluginBase *owner, uint64_t id, std::vector<const Probe *> &released)
      : owner_(owner), id_(id), released_(released) {}
  uint64_t getInterfaceId() override { return id_; }
  PluginBase *getOwner() override { return owner_; }
  void forwardToOwner() override {
    // Recorded before the base class runs, so the entry does not depend on what forwarding does.
    released_.push_back(this);
    PluginInterface::forwardToOwner();
  }

private:
  PluginBase *owner_;
  uint64_t id_;
  std::vector<const Probe *> &released_;
};

TEST(PluginBase, AttachedInterfacesNewestFirst) {
  std::vector<const Probe *> released;
  // Two probes share id 42 so that a lookup has to choose between them; the third has its own id
  // and shows that other entries do not interfere.
  Probe older(nullptr, 42, released), newer(nullptr, 42, released), other(nullptr, 43, released);
  {
    PluginBase base;
    EXPECT_EQ(base.queryInterface(42), nullptr);
    base.addInterface(&older, 1);
    base.addInterface(&newer, 1);
    base.addInterface(&newer, 0); // the same interface twice: two nodes
    base.addInterface(&other, 0);
    EXPECT_EQ(base.queryInterface(42), &newer);
    EXPECT_EQ(base.queryInterface(43), &other);
    // Removes one node, not every node for that interface. The one that goes was added with 0; the
    // one added with 1 stays, so the next lookup still finds newer.
    EXPECT_TRUE(base.removeInterface(&newer)); // the newer node of the two
    EXPECT_EQ(base.queryInterface(42), &newer);
    // An address that was never attached, so there is nothing to remove and the answer is false.
    EXPECT_FALSE(base.removeInterface(reinterpret_cast<PluginInterface *>(&released)));
    base.addInterface(nullptr, 0);
    EXPECT_EQ(base.queryInterface(42), &newer) << "null entries are skipped";
  }
  // Owned interfaces are released from the tail to the head: oldest first.
  EXPECT_EQ(released, (std::vector<const Probe *>{&older, &newer}));
}

} // namespace
} // namespace StubDesc
