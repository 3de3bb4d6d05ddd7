// The library's own contexts: the null context's neutral answers and the
// overridable context's forwarding.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "Tintwork/NullShadeContext.h"
#include "Tintwork/OverridableShadeContext.h"
#include "Tintwork/Randomization.h"
#include "zuno/shade/HostShadeContext.h"

namespace Norix {
namespace {

uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

TEST(NullShadeContext, NeutralAnswers) {
    const NullShadeContext null;
    for (const BoundingBox<Pos>& box : {null.getObjectBbox(IShadeContext::BoundingBoxType::Standard), null.getSceneBbox()}) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_GT(box.min[i], box.max[i]);
            EXPECT_TRUE(std::isinf(box.min[i]));
        }
    }
    EXPECT_LT(null.getImageSize().x, 0);
    EXPECT_EQ(null.getImageSize().y, INT32_MIN);
    const Vector2 random = null.generateRandom2();
    EXPECT_EQ(bits(random.x), 0x7FC00001u);
    EXPECT_EQ(bits(random.y), 0x7FC00001u);
    const Vector2 unprojected = null.unprojectPoint(NONE, IShadeContext::UnprojectPoint::Standard);
    EXPECT_EQ(bits(unprojected.x), 0x7FC00001u);
    const Rgb unmapped = null.colorUnMap(Rgb{1, 2, 3, 4}, {});
    EXPECT_EQ(bits(unmapped.r), 0xFFFFFFFFu);
    EXPECT_EQ(bits(unmapped.w), 0xFFFFFFFFu);
    EXPECT_TRUE(null.getMaterialName().isEmpty());
    EXPECT_EQ(&null.getMaterialName(), &NullShadeContext().getMaterialName());
    EXPECT_FALSE(null.isAccuracyRequired());
}

TEST(OverridableShadeContext, ForwardsEveryQueryButTheFirst) {
    Zuno::HostShadeContext host;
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
    EXPECT_EQ(wrapper.hostReserved1(), 0u);
    EXPECT_EQ(wrapper.getContextType(), 38);
    EXPECT_EQ(wrapper.getRay().origin.y, 2.0);
    EXPECT_TRUE(wrapper.getUvw(2) == host.getUvw(2));
    EXPECT_EQ(*wrapper.getIdentifier(4), 77u);
    EXPECT_FALSE(wrapper.getIdentifier(5));
    EXPECT_EQ(&wrapper.getMaterialName(), &host.getMaterialName());
    const uint64_t key = hashUserPropertyName("tintwk.wireCol");
    EXPECT_EQ(wrapper.findUserProperty(0, key), host.findUserProperty(0, key));
    EXPECT_NE(wrapper.findUserProperty(0, key), nullptr);
    EXPECT_EQ(wrapper.getImageSize(), (Pixel{640, 480}));
    EXPECT_EQ(wrapper.getSceneBbox().max[0], 1.0f);
    // A wrapper of a wrapper still reaches the host.
    const OverridableShadeContext outer(wrapper);
    EXPECT_EQ(*outer.getIdentifier(4), 77u);
    EXPECT_FALSE(outer.isAccuracyRequired());
    host.setAccuracyRequired(true);
    EXPECT_TRUE(outer.isAccuracyRequired());
}

} // namespace
} // namespace Norix
