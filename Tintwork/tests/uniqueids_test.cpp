// The process-wide operator id generator. Each test runs in a process of its
// own, and nothing here makes an operator first: the id drawn below is the
// first of the process's sequence.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "Tintwork/colorMappingOperators/UniqueIdGenerator.h"

namespace {

using Norix::UniqueIdGenerator;

uint64_t secondsNow() {
    return uint64_t(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

/// The first id of a generator seeded at `seconds` since 1970.
int32_t firstIdAt(uint64_t seconds) {
    UniqueIdGenerator generator(seconds + 1, 1);
    return generator.getNext();
}

TEST(UniqueIds, ProcessSequenceStartsFromTheCurrentSecond) {
    // Processes started within the same second draw the same ids.
    const uint64_t before = secondsNow();
    const int32_t first = UniqueIdGenerator::getInstance().getNext();
    const uint64_t after = secondsNow();
    EXPECT_TRUE(first == firstIdAt(before) || first == firstIdAt(after))
        << first << " is not the first id of second " << before << " or " << after;
    EXPECT_NE(firstIdAt(before), firstIdAt(before + 1));
}

} // namespace
