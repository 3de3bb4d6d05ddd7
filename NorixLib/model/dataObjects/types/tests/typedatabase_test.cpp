// Registration callbacks queued per module and run by the start-up item.

#include <gtest/gtest.h>

#include "NorixLib/common/Exception.h"
#include "NorixLib/common/Lib.h"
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
