// What loading the library registers and builds before any call into it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NorixLib/base/Allocator.h"
#include "NorixLib/common/Lib.h"
#include "NorixLib/string/String.h"

TEST(Registration, TheTenStartupItemsInOrder) {
    const std::vector<std::string> expected = {
        "Translation table", "Timed Callbacks", "ThreadUtils",         "Scheduler",        "Windows",
        "Sockets",           "TypeDatabase",    "Register data types", "Resource Manager", "Asserts"};
    const auto& items = Norix::Lib::getStartupItems();
    ASSERT_EQ(items.size(), int(expected.size()));
    for (int i = 0; i < items.size(); ++i) {
        EXPECT_EQ(Norix::String(items[i].name).toStdString(), expected[size_t(i)]);
    }
    // The translation table has nothing to start.
    EXPECT_FALSE(items[0].start);
    EXPECT_FALSE(Norix::Lib::isStarted());
}

TEST(Registration, TheReserveIsFullAtLoad) {
    EXPECT_EQ(Norix::Detail::emergencyReserveBlocksLeft(), 128);
}

TEST(Registration, RepeatedCyclesKeepTheList) {
    for (int cycle = 0; cycle < 3; ++cycle) {
        Norix::Lib::startup();
        EXPECT_TRUE(Norix::Lib::isStarted());
        Norix::Lib::shutdown();
        EXPECT_FALSE(Norix::Lib::isStarted());
    }
    EXPECT_EQ(Norix::Lib::getStartupItems().size(), 10);
}

#include "NorixLib/common/Exception.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"

namespace {

struct QueuedByTheTest {};
int g_testCallbackRuns = 0;

} // namespace

TEST(Registration, QueuedTypesRegisterOnlyForTheirOwnModule) {
    using Norix::DataObjects::TypeDatabase;
    const auto kind = TypeDatabase::RegistrationKind::ValueType;
    const Norix::TypeIndex type = Norix::TypeIndex::of<QueuedByTheTest>();
    const uint32_t id = TypeDatabase::addRegistrationCallback(kind, [] { return ++g_testCallbackRuns > 0; }, type);
    EXPECT_EQ(TypeDatabase::addRegistrationCallback(kind, [] { return false; }, type), id);

    Norix::Lib::startup();
    ASSERT_TRUE(TypeDatabase::exists());
    // The library's own start-up registered the library's types, not ours.
    EXPECT_EQ(g_testCallbackRuns, 0);
    EXPECT_FALSE(TypeDatabase::isRegistered(type));
    TypeDatabase::registerCallersTypes();
    EXPECT_EQ(g_testCallbackRuns, 1);
    EXPECT_TRUE(TypeDatabase::isRegistered(type));
    TypeDatabase::unregisterCallersTypes();
    EXPECT_FALSE(TypeDatabase::isRegistered(type));
    TypeDatabase::removeRegistrationCallback(id);
    TypeDatabase::registerCallersTypes();
    EXPECT_EQ(g_testCallbackRuns, 1);
    Norix::Lib::shutdown();

    EXPECT_FALSE(TypeDatabase::exists());
    try {
        TypeDatabase::registerCallersTypes();
        FAIL();
    } catch (const Norix::Exception& e) {
        EXPECT_STREQ(e.what(), "The type database does not exist.");
    }
}
