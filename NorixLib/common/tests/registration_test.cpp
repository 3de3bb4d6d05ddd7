// What loading the library registers and builds before any call into it.

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "NorixLib/base/Allocator.h"
#include "NorixLib/common/Lib.h"
#include "NorixLib/common/StartupTable.h"
#include "NorixLib/string/String.h"

TEST(Registration, TheTenStartupItemsInOrder) {
    const std::vector<std::string> expected = {
        "Translation table", "Timed Callbacks", "ThreadUtils",         "Scheduler",        "Windows.cpp",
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

namespace {

std::set<std::string> splitList(const char* list) {
    std::set<std::string> items;
    std::stringstream stream(list);
    for (std::string item; std::getline(stream, item, ',');)
        items.insert(item);
    return items;
}

// Items whose owner is built but whose code has not been written yet. Each
// leaves this list when its item lands; the test then fails until it does.
const std::set<std::string> kNotWrittenYet = {};

} // namespace

// The build passes the folders it compiled (NORIX_BUILT_AREAS) and the layers.
TEST(Registration, EveryBuiltOwnerProvidesItsStartupItems) {
    const std::set<std::string> built = splitList(NORIX_BUILT_AREAS);
    const std::set<std::string> layers = splitList(NORIX_LAYERS);
    ASSERT_TRUE(built.count("thread") && built.count("common"));
    const auto& items = Norix::Lib::getStartupItems();
    ASSERT_EQ(items.size(), int(std::size(Norix::Detail::kStartupItemTable)));
    for (int i = 0; i < items.size(); ++i) {
        const Norix::Detail::StartupItemRow& row = Norix::Detail::kStartupItemTable[i];
        const std::string name = Norix::String(row.name).toStdString();
        EXPECT_EQ(Norix::String(items[i].name).toStdString(), name);
        EXPECT_TRUE(layers.count(row.owner)) << name << ": owner '" << row.owner << "' is no layer";
        const bool provided = items[i].start || items[i].stop;
        if (!built.count(row.owner)) {
            EXPECT_FALSE(provided) << name << " is provided, but its owner '" << row.owner << "/' is not built";
        } else if (kNotWrittenYet.count(name)) {
            EXPECT_FALSE(provided) << name << " is provided now: take it off kNotWrittenYet";
        } else {
            EXPECT_TRUE(provided) << "'" << row.owner << "/' is built but does not provide its start-up item "
                                  << name << " (NORIX_STARTUP_PROVISION)";
        }
    }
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
