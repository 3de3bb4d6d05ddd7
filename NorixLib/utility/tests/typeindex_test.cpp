/*
 * Checks the type names and hashes given by TypeIndex, where the hash is taken over the bytes of
 * the mangled name and not the readable one.
 */
#include <gtest/gtest.h>

#include "NorixLib/utility/TypeIndex.h"

using namespace Norix;

namespace {
struct Local {};
} // namespace

namespace names {
struct Größe {};
} // namespace names

TEST(TypeIndex, ByteHash) {
    EXPECT_EQ(Detail::hashBytes("", 0), 0xcbf29ce484222325ull);
    EXPECT_EQ(Detail::hashBytes("a", 1), 0x773e3ffbe83e7233ull);
    EXPECT_EQ(Detail::hashBytes("abc", 3), 0x1883c496eebd2a0full);
}

TEST(TypeIndex, NamesAndHashes) {
    const TypeIndex i = TypeIndex::of<int>();
    EXPECT_EQ(i.getInternalName(), u"i");
    EXPECT_EQ(i.getName(), u"int");
    EXPECT_EQ(i.getHash(), Detail::hashBytes("i", 1));
    EXPECT_NE(TypeIndex::of<Local>().getHash(), i.getHash());
    // GCC puts a `*` before the names of types local to one file; it must not show in the internal
    // name.
    EXPECT_FALSE(TypeIndex::of<Local>().getInternalName().view().startsWith(u"*"));
    EXPECT_TRUE(TypeIndex::of<Local>() == TypeIndex::of<Local>());
}

// The demangler gives UTF-8: a name outside ASCII reads as written.
TEST(TypeIndex, ReadableNameOutsideAscii) {
    EXPECT_EQ(TypeIndex::of<names::Größe>().getName(), u"names::Gr\u00f6\u00dfe");
    // The length counts UTF-8 bytes: 14 characters, of which ö and ß take two bytes each, make 16.
    EXPECT_EQ(TypeIndex::of<names::Größe>().getHash(), Detail::hashBytes("N5names7GrößeE", 16));
}
