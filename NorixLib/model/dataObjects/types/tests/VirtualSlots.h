#pragma once
// The slot of a virtual member function in its class's vtable, for tests
// that hold an interface's slot order as data. Under the Itanium C++ ABI a
// pointer to a virtual member holds 1 + the byte offset of its vtable entry;
// the destructor (slot 0) takes two entries, so slot n sits at entry n + 1.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace NorixTest {

template <class M>
int32_t slotOf(M member) {
    static_assert(sizeof(M) == 2 * sizeof(std::ptrdiff_t));
    std::ptrdiff_t words[2];
    std::memcpy(words, &member, sizeof words);
    EXPECT_EQ(words[0] % 2, 1) << "not a virtual function";
    return int32_t((words[0] - 1) / std::ptrdiff_t(sizeof(void*))) - 1;
}

} // namespace NorixTest
