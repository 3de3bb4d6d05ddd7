// The UV-overriding wrappers: replaced uvw and footprint for every channel,
// the bump base derived or forwarded, the blurred footprint, and nesting.

#include <gtest/gtest.h>

#include "Tintwork/UvOverridingShadeContexts.h"
#include "Tintwork/UvTangentFrames.h"
#include "zuno/shade/HostShadeContext.h"

namespace {

using namespace Norix;

/// The host's context with a bump base of its own per channel.
class BasedContext : public Zuno::HostShadeContext {
public:
    // The channel number lands in the first row, so a caller can tell which channel was asked for:
    // channel 7 gives rows[0][0] == 7, while the 2 and the 3 stay fixed.
    Matrix33 getBumpBase(int32_t channel) const override {
        return Matrix33(Float4(float(channel), 0, 0, 0), Float4(0, 2, 0, 0), Float4(0, 0, 3, 0));
    }
};

void expectLanes(const Float4& actual, float x, float y, float z) {
    EXPECT_FLOAT_EQ(actual[0], x);
    EXPECT_FLOAT_EQ(actual[1], y);
    EXPECT_FLOAT_EQ(actual[2], z);
}

BasedContext makeHost() {
    BasedContext host;
    host.setUvw(1, Pos(0.1f, 0.2f, 0.3f)).setDUvw(1, Dir(0.01f, 0.02f, 0.03f)).setNormal(Dir(0, 0, 1));
    host.setPosition(PrecisePos{1, 2, 3}, PrecisePos{4, 5, 6}).setContextType(38);
    return host;
}

TEST(TintworkUvOverridingContexts, UvwAndFootprintForEveryChannel) {
    const BasedContext host = makeHost();
    OverridableUvwShadeContext context(host);
    context.uvw = Pos(0.5f, 0.6f, 0.7f);
    context.dUvw = Dir(0.1f, 0.1f, 0.0f);
    // The host sets only channel 1, so -1, 0 and 99 show that the stored uvw and footprint answer
    // without consulting the channel.
    for (const int32_t channel : {-1, 0, 1, 99}) {
        expectLanes(context.getUvw(channel), 0.5f, 0.6f, 0.7f);
        expectLanes(context.getDUvw(channel), 0.1f, 0.1f, 0.0f);
    }
    EXPECT_EQ(context.getContextType(), 38);
    // True selects the second position given to setPosition, whose x is 4; false selects the
    // first, whose z is 3.
    EXPECT_EQ(context.getPosition(true).x, 4.0);
    // Not overriding the bump base: the wrapped answer of the same channel.
    EXPECT_FLOAT_EQ(context.getBumpBase(7).rows[0][0], 7.0f);
    EXPECT_FLOAT_EQ(context.getBumpBase(7).rows[2][2], 3.0f);
}

TEST(TintworkUvOverridingContexts, BumpBaseFromTheStoredTriangle) {
    BasedContext host = makeHost();
    OverridableUvwShadeContext context(host);
    // Without this flag the wrapper would forward to the host, as the test above relies on, and
    // the triangle below would not matter.
    context.overrideBumpBase = true;
    context.trianglePositions = {Pos(0, 0, 0), Pos(1, 0, 0), Pos(0, 1, 0)};
    context.triangleUvws = {Pos(0, 0, 0), Pos(2, 0, 0), Pos(0, 2, 0)};
    for (const bool backside : {false, true}) {
        // The host changes after it was wrapped, so the hit side has to be read through the
        // wrapper on each call, not captured when it was built.
        host.setBacksideHit(backside);
        const Matrix33 expected = UvTangentFrames::bumpBase(Dir(0, 0, 1), context.trianglePositions,
                                                            context.triangleUvws, backside);
        const Matrix33 actual = context.getBumpBase(1);
        for (int row = 0; row < 3; ++row) {
            expectLanes(actual.rows[row], expected.rows[row][0], expected.rows[row][1], expected.rows[row][2]);
        }
    }
}

TEST(TintworkUvOverridingContexts, BlurringAndNesting) {
    const BasedContext host = makeHost();
    const BlurringShadeContext blurred(host, 2.0f);
    // The blur factor multiplies each lane of the footprint, 0.01 * 2 = 0.02, and leaves the uvw
    // alone.
    expectLanes(blurred.getDUvw(1), 0.02f, 0.04f, 0.06f);
    expectLanes(blurred.getUvw(1), 0.1f, 0.2f, 0.3f);
    EXPECT_EQ(blurred.getPosition(false).z, 3.0);

    OverridableUvwShadeContext overriding(host);
    overriding.uvw = Pos(0.9f, 0.8f, 0.7f);
    overriding.dUvw = Dir(0.5f, 0.25f, 0.125f);
    const BlurringShadeContext outer(overriding, 4.0f);
    // The host has nothing on channel 3, so these values can come only from the inner wrapper; its
    // footprint is then scaled by 4, as in 0.125 * 4 = 0.5.
    expectLanes(outer.getUvw(3), 0.9f, 0.8f, 0.7f);
    expectLanes(outer.getDUvw(3), 2.0f, 1.0f, 0.5f);
    EXPECT_EQ(outer.getContextType(), 38);
}

} // namespace
