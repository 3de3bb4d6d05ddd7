// Per-point evaluation of the gradient, fractal, cellular, mapping
// randomizer and colour correct evaluators allocates nothing from the
// library's heap: every operation, bumps included, over a sweep of points.

#include <gtest/gtest.h>

#include <vector>

#include "MapTestSupport.h"
#include "NorixLib/base/Allocator.h"
#include "Tintwork/maps/CellularMap.h"
#include "Tintwork/maps/ColorCorrectMap.h"
#include "Tintwork/maps/FractalMap.h"
#include "Tintwork/maps/GradientMap.h"
#include "Tintwork/maps/MappingRandomizerMap.h"

namespace Norix {
namespace {

using namespace MapTest;

// Builds one evaluator of each of the five kinds, with settings that switch on extra work such as
// nested map inputs, stochastic tiling and curves, then evaluates them all at 200 points while a
// NoAllocationScope is alive. Building the evaluators and setting up the context stay outside that
// scope, because only the per-point calls are held to the rule. One allocation made on purpose at
// the end shows that the thread's counter moves, without which a quiet loop would prove nothing.
TEST(ProceduralMapEvaluation, AllocatesNothingPerPoint) {
    const auto input = fixed(RgbAlpha{0.2f, 0.4f, 0.6f, 0.8f}, Dir(1, 0, 0), {Float4(1), Float4(1)});
    GradientMapSettings gradient = GradientMapSettings::makeNew();
    gradient.type = GradientType::Spiral;
    gradient.stops[1].color.map = input;
    FractalMapSettings fractal;
    fractal.mandelbrotPower = 3.0f;
    CellularMapSettings cellular;
    cellular.shape = CellShape::Chips;
    cellular.midColor.map = input;
    MappingRandomizerSettings randomizer;
    randomizer.randomization.hashPrimitive = true;
    randomizer.tilingCount = 3.0f;
    randomizer.tilingStochastic = true;
    randomizer.rotationU = {0, 3, 0};
    ColorCorrectSettings correct;
    correct.hueShift = 20.0f;
    correct.contrast = 0.7f;
    correct.curvesEnable = true;

    std::vector<SharedPtr<const IMapEvaluator>> evaluators;
    evaluators.push_back(GradientMapEvaluator::create(gradient).value());
    evaluators.push_back(FractalMapEvaluator::create(fractal).value());
    evaluators.push_back(CellularMapEvaluator::create(cellular).value());
    evaluators.push_back(makeSharedPtr<MappingRandomizerEvaluator>(randomizer, slotOf(input)));
    evaluators.push_back(makeSharedPtr<ColorCorrectMapEvaluator>(slotOf(input), correct));

    Context context;
    context.setPixelToWorld(0.01f).setDUvw(0, Dir(0.01f, 0.01f, 0)).setIdentifier(0, 3);
    float sink = 0.0f;
    {
        // The scope must close before the check at the end of the test, which allocates on
        // purpose.
        const NoAllocationScope noAllocation;
        for (int i = 0; i < 200; ++i) {
            // u runs from -1 to about 1.587, so negative coordinates are covered too, while i % 17
            // takes v from 0 to 1.12 again and again, out of step with u.
            context.uv(float(i) * 0.013f - 1.0f, float(i % 17) * 0.07f, 0.1f);
            sink += evalAllOutputs(evaluators, context);
        }
    }
    volatile float keep = sink; // the results are used
    (void)keep;
    // The counter does see the library's allocations.
    const int64_t before = getThreadAllocationCount();
    const SharedPtr<int> one = makeSharedPtr<int>(1);
    EXPECT_GT(getThreadAllocationCount(), before);
}

} // namespace
} // namespace Norix
