#include <set>
#include <string>

#include <gtest/gtest.h>

#include "NorixLib/platform/SystemInformation.h"
#include "NorixLib/platform/Uuid.h"

using namespace Norix;

TEST(Uuid, UniqueVersionFourTexts) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string uuid = generateUuidAsString().toStdString();
        ASSERT_EQ(uuid.size(), 36u);
        for (size_t at : {8u, 13u, 18u, 23u}) {
            EXPECT_EQ(uuid[at], '-');
        }
        EXPECT_EQ(uuid[14], '4');
        EXPECT_NE(std::string("89ab").find(uuid[19]), std::string::npos);
        EXPECT_EQ(uuid.find_first_not_of("0123456789abcdef-"), std::string::npos);
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 100u);
    EXPECT_FALSE(secureRandom(nullptr, 4));
}

TEST(SystemInformation, FromTheSystem) {
    const SystemInformation info = getSystemInformation();
    EXPECT_FALSE(info.operatingSystem.isEmpty());
    EXPECT_FALSE(info.kernelRelease.isEmpty());
    EXPECT_GE(info.logicalProcessors, 1);
    EXPECT_GT(info.totalMemoryBytes, 0u);
    EXPECT_LE(info.availableMemoryBytes, info.totalMemoryBytes);
}
