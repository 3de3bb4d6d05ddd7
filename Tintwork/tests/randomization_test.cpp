// The byte hash's worked values and getHash over the host's shade context.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Tintwork/Randomization.h"
#include "zuno/shade/HostShadeContext.h"

namespace Norix {
namespace {

// Checks fxHash against fixed values, then getHash, which turns the sources chosen by an
// evaluator's flags into one optional 64-bit value. surfaceHit makes a context of the type getHash
// asks for, and only makes an evaluator with a single flag set, so a table row tests one source at
// a time. bytesOf makes raw user property values by copying the first count bytes of a 64-bit
// number, so count may be at most 8. The later tests combine sources: hashed ones are mixed by
// XOR, and exact identifiers are added.
std::vector<uint8_t> bytesOf(uint64_t value, size_t count) {
    std::vector<uint8_t> out(count);
    std::memcpy(out.data(), &value, count);
    return out;
}

Zuno::HostShadeContext surfaceHit() {
    Zuno::HostShadeContext context;
    context.setContextType(IShadeContext::kSurfaceHit);
    return context;
}

// clearFlags comes first because hashInstance is on by default; left on, it would bring the
// instance property into cases that do not set it. The member pointer lets a table row name its
// flag as data.
RandomizationEvaluator only(bool RandomizationEvaluator::* flag, int32_t seed = 0) {
    RandomizationEvaluator e;
    e.clearFlags();
    e.*flag = true;
    e.seed = seed;
    return e;
}

TEST(FxHash, WorkedValues) {
    // With no bytes to mix in, the hash is its start value, which the EmptyMaterialNameSeed7 row
    // below builds on.
    EXPECT_EQ(fxHash(nullptr, 0), 0xcbf29ce484222325ull);
    const uint8_t five[8] = {5, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(fxHash(five, 8), 0xef698f4827be0d3dull);
    // The integer overload agrees with the byte form over all eight bytes of the value, lowest
    // byte first.
    EXPECT_EQ(fxHash(uint64_t(5)), 0xef698f4827be0d3dull);
    // 19 is the length of the name without its terminating zero.
    EXPECT_EQ(hashUserPropertyName("tintwk.persistentId"), fxHash("tintwk.persistentId", 19));
}

// One source under test. setUp is a plain function pointer, so the lambdas in the table cannot
// capture anything, and an expected NONE means that getHash has to give no value at all, which is
// not the same as a hash of 0.
struct HashCase {
    const char* name;
    bool RandomizationEvaluator::* flag;
    int32_t seed;
    void (*setUp)(Zuno::HostShadeContext&);
    Optional<uint64_t> expected;
};

// The name is hashed first and the seed XORed in afterwards, so seed 1 changes only the last bit
// (37e becomes 37f). Identifiers and properties take the seed before hashing: identifier 0 with
// seed -1 hashes 64 one bits, hence fxHash(~0). Property sizes matter as well: the instance value
// is read from eight bytes and refused with four, and the object's buffer id is read from four and
// refused with two.
const HashCase kHashCases[] = {
    {"MaterialAbc", &RandomizationEvaluator::hashMaterialName, 0,
     [](Zuno::HostShadeContext& c) { c.setMaterialName(String(u"abc")); }, uint64_t(0x272938fb34e0d37eull)},
    {"MaterialAbcSeed1", &RandomizationEvaluator::hashMaterialName, 1,
     [](Zuno::HostShadeContext& c) { c.setMaterialName(String(u"abc")); }, uint64_t(0x272938fb34e0d37full)},
    {"EmptyMaterialNameSeed7", &RandomizationEvaluator::hashMaterialName, 7, [](Zuno::HostShadeContext&) {},
     uint64_t(0xcbf29ce484222325ull ^ 7)},
    {"Primitive5", &RandomizationEvaluator::hashPrimitive, 0,
     [](Zuno::HostShadeContext& c) { c.setIdentifier(0, 5); }, uint64_t(0xef698f4827be0d3dull)},
    {"PrimitiveMissing", &RandomizationEvaluator::hashPrimitive, 0, [](Zuno::HostShadeContext&) {}, NONE},
    {"InstanceWithoutProperty", &RandomizationEvaluator::hashInstance, 0, [](Zuno::HostShadeContext&) {}, NONE},
    {"InstanceWithoutValue", &RandomizationEvaluator::hashInstance, 0,
     [](Zuno::HostShadeContext& c) { c.setUserProperty(kPersistentIdProperty, {}); }, NONE},
    {"InstanceWithAShortValue", &RandomizationEvaluator::hashInstance, 0,
     [](Zuno::HostShadeContext& c) { c.setUserProperty(kPersistentIdProperty, bytesOf(5, 4)); }, NONE},
    {"ObjectGBufferWithAShortValue", &RandomizationEvaluator::exactObjectGBufferId, 0,
     [](Zuno::HostShadeContext& c) { c.setUserProperty(kGBufferIdProperty, bytesOf(2, 2)); }, NONE},
    {"Instance5", &RandomizationEvaluator::hashInstance, 0,
     [](Zuno::HostShadeContext& c) { c.setUserProperty(kPersistentIdProperty, bytesOf(5, 8)); },
     uint64_t(0xef698f4827be0d3dull)},
    {"NegativeSeedWidenedWithSign", &RandomizationEvaluator::hashDecal, -1,
     [](Zuno::HostShadeContext& c) { c.setIdentifier(6, 0); }, fxHash(~uint64_t(0))},
    {"ObjectGBufferAdds", &RandomizationEvaluator::exactObjectGBufferId, 0,
     [](Zuno::HostShadeContext& c) { c.setUserProperty(kGBufferIdProperty, bytesOf(2, 4)); }, uint64_t(2)},
    {"MaterialIdAddsUnseeded", &RandomizationEvaluator::exactMaterialId, 9,
     [](Zuno::HostShadeContext& c) { c.setIdentifier(4, 1); }, uint64_t(1)},
    {"MaterialGBufferIdAdds", &RandomizationEvaluator::exactMaterialGBufferId, 0,
     [](Zuno::HostShadeContext& c) { c.setIdentifier(5, 3); }, uint64_t(3)},
    {"TileId", &RandomizationEvaluator::tileId, 0, [](Zuno::HostShadeContext& c) { c.setIdentifier(9, 5); },
     uint64_t(0xef698f4827be0d3dull)},
};

class GetHash : public ::testing::TestWithParam<HashCase> {};

TEST_P(GetHash, OneSource) {
    const HashCase& c = GetParam();
    Zuno::HostShadeContext context = surfaceHit();
    c.setUp(context);
    const Optional<uint64_t> hash = only(c.flag, c.seed).getHash(context);
    // The assert ends the test when only one side holds a value, so *c.expected below is read only
    // when it exists.
    ASSERT_EQ(bool(hash), bool(c.expected));
    if (hash) {
        EXPECT_EQ(*hash, *c.expected);
    }
}

// gtest needs these names to be unique and made of letters, digits and underscores, which limits
// what the name column of the table may hold.
INSTANTIATE_TEST_SUITE_P(Sources, GetHash, ::testing::ValuesIn(kHashCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GetHashRules, NoSurfaceHitIsEmpty) {
    Zuno::HostShadeContext context;
    // Identifier 4 is set and would give 1 on a surface hit, so the empty result comes from the
    // context type alone.
    context.setContextType(IShadeContext::kEnvironmentLookup).setIdentifier(4, 1);
    EXPECT_FALSE(only(&RandomizationEvaluator::exactMaterialId).getHash(context));
}

TEST(GetHashRules, HighBitsOfIdentifiersCount) {
    Zuno::HostShadeContext a = surfaceHit(), b = surfaceHit();
    a.setIdentifier(0, 5);
    // Bit 40 lies beyond 32 bits: a hash that narrowed the identifier would see 5 in both
    // contexts.
    b.setIdentifier(0, 5 | (uint64_t(1) << 40));
    const RandomizationEvaluator e = only(&RandomizationEvaluator::hashPrimitive);
    EXPECT_NE(*e.getHash(a), *e.getHash(b));
}

TEST(GetHashRules, SourcesCombine) {
    Zuno::HostShadeContext context = surfaceHit();
    context.setIdentifier(0, 5).setIdentifier(4, 10);
    RandomizationEvaluator e = only(&RandomizationEvaluator::hashPrimitive);
    e.exactMaterialId = true;
    // The hash of primitive 5 with seed 0, plus the material id 10 added as it is.
    EXPECT_EQ(*e.getHash(context), 0xef698f4827be0d3dull + 10);
}

TEST(GetHashRules, TheMaterialNameComesFirstAndTheOthersMixIntoIt) {
    // The name's hash is the start value; the instance and identifiers are
    // mixed into it afterwards, each with the seed (here 3).
    Zuno::HostShadeContext context = surfaceHit();
    context.setMaterialName(String(u"abc")).setIdentifier(0, 5).setUserProperty(kPersistentIdProperty, bytesOf(9, 8));
    RandomizationEvaluator e = only(&RandomizationEvaluator::hashMaterialName, 3);
    e.hashPrimitive = e.hashInstance = true;
    // The seed enters once per source: XORed onto the finished hash of the name, but into the
    // instance value (3 ^ 9 = 10) and the identifier (3 ^ 5 = 6) before those are hashed.
    EXPECT_EQ(*e.getHash(context), (0x272938fb34e0d37eull ^ 3) ^ fxHash(uint64_t(3 ^ 9)) ^ fxHash(uint64_t(3 ^ 5)));
}

TEST(Randomization, HashingActiveAndKeys) {
    RandomizationEvaluator e;
    EXPECT_TRUE(e.isHashingActive());  // hash_instance by default
    e.clearFlags();
    // The exact flags add their identifiers unhashed and so do not count as hashing; tile_id does,
    // although its key has no hash_ prefix.
    e.exactMaterialId = e.exactMaterialGBufferId = e.exactObjectGBufferId = true;
    EXPECT_FALSE(e.isHashingActive());
    ASSERT_NE(e.flagByKey("tile_id"), nullptr);
    *e.flagByKey("tile_id") = true;
    EXPECT_TRUE(e.isHashingActive());
    // "seed" is a property of the data object but not a flag, so it gets null just as an unknown
    // key does.
    EXPECT_EQ(e.flagByKey("seed"), nullptr);
    EXPECT_EQ(e.flagByKey("hash_nothing"), nullptr);
}

} // namespace
} // namespace Norix
