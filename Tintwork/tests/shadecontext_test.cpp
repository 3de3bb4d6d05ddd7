// The library's own contexts: the null context's neutral answers and the
// overridable context's forwarding.

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <utility>
#include <cmath>

#include "Tintwork/NullShadeContext.h"
#include "Tintwork/OverridableShadeContext.h"
#include "Tintwork/Randomization.h"
#include "zuno/shade/HostShadeContext.h"

namespace Norix {
namespace {

// Compares floats by bit pattern, because a NaN is unequal to itself and a plain EXPECT_EQ on one
// would fail even when the answer is right.
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

// The slot of a virtual member function: under the Itanium C++ ABI a pointer
// to one holds 1 plus the byte offset of its vtable entry.
template <class F>
long slotOf(F member) {
    // Mirrors the two words of a member function pointer. Only the first is used below; the
    // adjustment is there so that the sizes match.
    struct Representation {
        std::ptrdiff_t pointer;
        std::ptrdiff_t adjustment;
    };
    // Stops the build where member pointers have another size, since the copy below would then
    // read too much or too little of one.
    static_assert(sizeof(F) == sizeof(Representation));
    Representation r;
    std::memcpy(&r, &member, sizeof r);
    // With 8-byte pointers, the entry at byte offset 16 is held as 17, and (17 - 1) / 8 gives slot
    // 2. The result means something only for a virtual function, as a non-virtual one holds a code
    // address here.
    return long((r.pointer - 1) / std::ptrdiff_t(sizeof(void*)));
}

TEST(IShadeContext, QueriesKeepTheirSlots) {
    using C = IShadeContext;
    // The position in this list is the expected slot, so the order is itself the expectation. A
    // virtual function added to the interface ahead of others pushes each later one up by one, and
    // the loop reports every entry that moved.
    const long slots[] = {
        slotOf(&C::hostReserved1),        slotOf(&C::getRay),
        slotOf(&C::hostReserved2),        slotOf(&C::hostReserved3),
        slotOf(&C::getRayWeight),         slotOf(&C::isUvwOnly),
        slotOf(&C::hostReserved4),        slotOf(&C::getContextType),
        slotOf(&C::isBacksideHit),        slotOf(&C::getPosition),
        slotOf(&C::getContextUvw),        slotOf(&C::getNormal),
        slotOf(&C::getBarycentricCoords), slotOf(&C::getIdentifier),
        slotOf(&C::getTriangleVertices),  slotOf(&C::hostReserved5),
        slotOf(&C::getBumpBase),          slotOf(&C::getUvw),
        slotOf(&C::getDUvw),              slotOf(&C::getMaterialIor),
        slotOf(&C::traceRay),             slotOf(&C::hostReserved6),
        slotOf(&C::getBumpFlag),          slotOf(&C::unprojectPoint),
        slotOf(&C::getPixelToWorld),      slotOf(&C::getMaterialName),
        slotOf(&C::hostReserved7),        slotOf(&C::getObjectTransform),
        slotOf(&C::getObjectMatrix),      slotOf(&C::getObjectBbox),
        slotOf(&C::getSourceNode),        slotOf(&C::getGeometryObject),
        slotOf(&C::getGeometryInstance),  slotOf(&C::getCircleOfConfusion),
        slotOf(&C::getCameraTransform),   slotOf(&C::hostReserved8),
        slotOf(&C::hostReserved9),        slotOf(&C::getViewPosition),
        slotOf(&C::hostReserved10),       slotOf(&C::generateRandom2),
        slotOf(&C::getImageSize),         slotOf(&C::getSceneBbox),
        slotOf(&C::colorUnMap),           slotOf(&C::findUserProperty),
        slotOf(&C::isAccuracyRequired),
    };
    // No virtual destructor: the first query is slot 0, the 44 shared ones
    // in their order, the accuracy flag after them.
    for (long i = 0; i < long(std::size(slots)); ++i) {
        EXPECT_EQ(slots[i], i) << "entry " << i;
    }
    // The loop runs over the list's own length and would still pass if entries were dropped from
    // its end, so the count is pinned separately.
    EXPECT_EQ(std::size(slots), 45u);
    // The two queries whose answers are most easily mistaken for others: a
    // flag, and a linear transform (not an affine one) of the hit object.
    static_assert(std::is_same_v<decltype(std::declval<const C&>().isUvwOnly()), bool>);
    // A changed return type leaves the slot numbers as they are, so the loop can't notice it;
    // these checks fail at compile time instead.
    static_assert(std::is_same_v<decltype(std::declval<const C&>().getObjectMatrix()), Matrix33>);
    static_assert(std::is_same_v<decltype(std::declval<const C&>().getObjectTransform()), AffineTm>);
}

TEST(NullShadeContext, NeutralAnswers) {
    const NullShadeContext null;
    // Both boxes are expected to be empty in the inverted sense: on each axis the minimum lies
    // above the maximum.
    for (const BoundingBox<Pos>& box : {null.getObjectBbox(IShadeContext::BoundingBoxType::Standard), null.getSceneBbox()}) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_GT(box.min[i], box.max[i]);
            // Together with the comparison above this means plus infinity, as minus infinity is
            // greater than nothing.
            EXPECT_TRUE(std::isinf(box.min[i]));
        }
    }
    EXPECT_LT(null.getImageSize().x, 0);
    EXPECT_EQ(null.getImageSize().y, INT32_MIN);
    const Vector2 random = null.generateRandom2();
    // This pattern is a NaN with a particular payload. A check with std::isnan would let a
    // different payload through, so the exact bits are compared.
    EXPECT_EQ(bits(random.x), 0x7FC00001u);
    EXPECT_EQ(bits(random.y), 0x7FC00001u);
    const Vector2 unprojected = null.unprojectPoint(NONE, IShadeContext::UnprojectPoint::Standard);
    EXPECT_EQ(bits(unprojected.x), 0x7FC00001u);
    const Rgb unmapped = null.colorUnMap(Rgb{1, 2, 3, 4}, {});
    // Also a NaN, but with other bits than the vectors above. The input of 1, 2, 3, 4 must not
    // come back, so the null context does not simply pass the colour through.
    EXPECT_EQ(bits(unmapped.r), 0xFFFFFFFFu);
    EXPECT_EQ(bits(unmapped.w), 0xFFFFFFFFu);
    EXPECT_TRUE(null.getMaterialName().isEmpty());
    // Compares addresses, not text: two separate contexts must hand out the same String object, so
    // the name can't be a member of each context.
    EXPECT_EQ(&null.getMaterialName(), &NullShadeContext().getMaterialName());
    EXPECT_FALSE(null.isAccuracyRequired());
}

TEST(OverridableShadeContext, ForwardsEveryQueryButTheFirst) {
    Zuno::HostShadeContext host;
    // The values differ from query to query, so that an answer forwarded from the wrong query
    // shows up as a wrong number.
    host.setContextType(38)
        .setRay(PrecisePos{1, 2, 3}, Dir(0, 0, 1))
        .setUvw(2, Pos(0.25f, 0.5f, 0.75f))
        .setIdentifier(4, 77)
        .setMaterialName(String(u"brick"))
        .setUserProperty("tintwk.wireCol", {1, 2, 3})
        .setImageSize(Pixel{640, 480})
        .setSceneBbox({Pos(-1, -1, -1), Pos(1, 1, 1)})
        .setRayType(2)
        .setRayLevel(3);
    const OverridableShadeContext wrapper(host);
    EXPECT_EQ(wrapper.hostReserved2(), 2) << "the host's ray kind";
    EXPECT_EQ(wrapper.hostReserved3(), 3) << "the host's ray depth";
    // This is the query the test's name leaves out: it is held to a fixed 0 and not compared with
    // the host.
    EXPECT_EQ(wrapper.hostReserved1(), 0u);
    EXPECT_EQ(wrapper.getContextType(), 38);
    EXPECT_EQ(wrapper.getRay().origin.y, 2.0);
    EXPECT_TRUE(wrapper.getUvw(2) == host.getUvw(2));
    EXPECT_EQ(*wrapper.getIdentifier(4), 77u);
    // Identifier 4 was set and 5 was not, so the absence of a value has to come through the
    // wrapper as well.
    EXPECT_FALSE(wrapper.getIdentifier(5));
    // The same address shows that the host's own string is returned by reference, not a copy of
    // it.
    EXPECT_EQ(&wrapper.getMaterialName(), &host.getMaterialName());
    const uint64_t key = hashUserPropertyName("tintwk.wireCol");
    EXPECT_EQ(wrapper.findUserProperty(0, key), host.findUserProperty(0, key));
    // Needed beside the equality above, which would also hold if both lookups found nothing.
    EXPECT_NE(wrapper.findUserProperty(0, key), nullptr);
    EXPECT_EQ(wrapper.getImageSize(), (Pixel{640, 480}));
    EXPECT_EQ(wrapper.getSceneBbox().max[0], 1.0f);
    // A wrapper of a wrapper still reaches the host.
    const OverridableShadeContext outer(wrapper);
    EXPECT_EQ(*outer.getIdentifier(4), 77u);
    EXPECT_FALSE(outer.isAccuracyRequired());
    // The host changes after both contexts were built. The new answer is seen only if they ask the
    // host at each call; a value stored at construction would still be false.
    host.setAccuracyRequired(true);
    EXPECT_TRUE(outer.isAccuracyRequired());
}

} // namespace
} // namespace Norix
