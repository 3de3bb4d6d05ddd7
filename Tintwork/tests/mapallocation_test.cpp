// Per-point evaluation of the procedural maps allocates nothing from the
// library's heap: every operation of every evaluator, bumps included, over a
// sweep of points, leaves the allocation count unchanged.

#include <gtest/gtest.h>

#include <vector>

#include "MapTestSupport.h"
#include "NorixLib/base/Allocator.h"
#include "Tintwork/maps/BumpConverterMap.h"
#include "Tintwork/maps/DebugMap.h"
#include "Tintwork/maps/MiscMaps.h"
#include "Tintwork/maps/MixMap.h"
#include "Tintwork/maps/MultiMap.h"
#include "Tintwork/maps/NormalMap.h"
#include "Tintwork/maps/NoiseMap.h"

namespace Norix {
namespace {

using namespace MapTest;

// Building and measuring are kept apart: evaluators and context are made first, where allocating
// is allowed, and only evalAllOutputs over the sweep runs inside the counted block.
TEST(MapEvaluation, AllocatesNothingPerPoint) {
    const auto input = fixed(RgbAlpha{0.2f, 0.4f, 0.6f, 0.8f}, Dir(1, 0, 0), {Float4(1), Float4(1)});
    // A slot with a map behind it, used beside plain greys so that nested evaluation is measured
    // as well as constant inputs.
    const ColorOrMapEvaluator mapped = slotOf(input);
    NoiseMapSettings fractal;
    fractal.type = NoiseType::Fractal;
    fractal.levels = 2.5f;
    MixMapSettings mixSettings;
    mixSettings.mode = MixMode::SoftLight;
    mixSettings.mixingCurveEnable = true;

    std::vector<SharedPtr<const IMapEvaluator>> evaluators;
    evaluators.push_back(makeSharedPtr<CheckerEvaluator>(uvwMapper(), CheckerMapSettings{0.2f}, mapped, grey(1)));
    evaluators.push_back(FalloffMapEvaluator::create(FalloffMapSettings{FalloffMode::Local}, mapped, grey(0)).value());
    evaluators.push_back(makeSharedPtr<FresnelEvaluator>(FresnelMapSettings{}, grey(0), mapped));
    evaluators.push_back(makeSharedPtr<FrontBackMapEvaluator>(mapped, grey(0)));
    evaluators.push_back(makeSharedPtr<RaySwitcherMapEvaluator>(StaticArray<ColorOrMapEvaluator, 4>{
        grey(0), mapped, grey(0.5f), mapped}));
    evaluators.push_back(makeSharedPtr<ColorMathMapEvaluator>(ColorMathMapSettings{}, mapped));
    evaluators.push_back(NoiseMapEvaluator::create(uvwMapper(), fractal, grey(0), mapped).value());
    evaluators.push_back(MixMapEvaluator::create(mixSettings, grey(0.5f), mapped, grey(0.3f)).value());
    evaluators.push_back(makeSharedPtr<BumpConverterEvaluator>(mapped, BumpConverterSettings{}));
    evaluators.push_back(makeSharedPtr<UserPropertyMapEvaluator>(String(u"tint"), mapped, grey(0)));
    evaluators.push_back(makeSharedPtr<TonemapControlMapEvaluator>(TonemapControlMapSettings{false, true, false}, mapped));
    evaluators.push_back(makeSharedPtr<UnsupportedMapEvaluator>(mapped));
    for (int32_t mode = 0; mode < kDebugModeCount; ++mode) {
        evaluators.push_back(makeSharedPtr<DebugMapEvaluator>(DebugMapSettings{DebugMode(mode), 0}));
    }
    MultiMapSettings multi;
    multi.randomization.hashPrimitive = true;
    multi.mixAmount = 0.5f;
    multi.hueRandomization = 0.5f;
    multi.gammaRandomization = 0.5f;
    multi.blurMultiplier = 2.0f;
    // Slot 0 gets the map, slot 1 only a frequency, and slot 2 keeps its defaults.
    Array<MultiMapEvaluator::Slot> slots(3);
    slots[0].map = mapped;
    slots[1].frequency = 2.0f;
    evaluators.push_back(makeSharedPtr<MultiMapEvaluator>(multi, std::move(slots)));
    NormalMapSettings normal;
    normal.gammaCorrection = 2.0f;
    normal.flipG = true;
    // Must stay the last evaluator pushed, because the warm-up call that follows reaches it
    // through back(). The factory captures the shared pointer by value and so keeps the input
    // alive itself.
    evaluators.push_back(makeSharedPtr<NormalMapEvaluator>(
        normal, mapped, mapped, NormalMapEvaluator::FilteringFactory([input] { return SharedPtr<const IMapEvaluator>(input); })));
    // The filtering evaluator is made on the first request, before the count.
    (void)evaluators.back()->evalSlopeMoments(Context(), nullptr);

    Context context;
    // The strings and the byte vector are built here, ahead of the counted block. The key ends in
    // tint, the name given to the UserPropertyMapEvaluator.
    context.setUserProperty("tintwk.instUser.tint", std::vector<uint8_t>(12, 0)).setMaterialName(String(u"material"));
    context.setIdentifier(0, 3);
    context.setPixelToWorld(0.01f).setDUvw(0, Dir(0.01f, 0.01f, 0)).setRay(PrecisePos{}, Dir(0, 0, -1));
    float sink = 0.0f;
    {
        // The inner braces end this scope before the deliberate allocation at the end of the test.
        const NoAllocationScope noAllocation;
        for (int i = 0; i < 200; ++i) {
            // u runs from -1 to about 1.587 (199 * 0.013 - 1) and v from 0 to 1.12 (16 * 0.07), so
            // points fall outside 0 to 1 too. The periods 17, 5 and 4 share no factor, so no
            // combination of v, normal and ray type repeats within 200 steps.
            context.uv(float(i) * 0.013f - 1.0f, float(i % 17) * 0.07f, 0.1f);
            context.setNormal(Dir(0.1f * float(i % 5), 0, 1));
            context.rayType = uint8_t(i % 4);
            sink += evalAllOutputs(evaluators, context);
        }
    }
    volatile float keep = sink; // the results are used
    (void)keep;
    // The counter does see the library's allocations.
    const int64_t before = getThreadAllocationCount();
    // Without this check, a counter that stood still would let the sweep pass while proving
    // nothing.
    const SharedPtr<int> one = makeSharedPtr<int>(1);
    EXPECT_GT(getThreadAllocationCount(), before);
}

} // namespace
} // namespace Norix
