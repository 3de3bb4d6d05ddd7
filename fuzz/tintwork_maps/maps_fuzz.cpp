// Hostile settings and shading points for the procedural maps' evaluators:
// the input is read as little-endian 32-bit fields (settings first, then
// points; missing bytes read as 0). Enumerations take any stored value, so
// refused ones go through create(); floats take any bit pattern (NaN,
// infinities, huge values). No crash, hang or undefined behaviour may follow.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzFields.h"
#include "Tintwork/NullShadeContext.h"
#include "Tintwork/maps/BumpConverterMap.h"
#include "Tintwork/maps/DebugMap.h"
#include "Tintwork/maps/MiscMaps.h"
#include "Tintwork/maps/MixMap.h"
#include "Tintwork/maps/MultiMap.h"
#include "Tintwork/maps/NormalMap.h"
#include "Tintwork/maps/NoiseMap.h"

namespace {

using namespace Norix;
using TintworkFuzz::Fields;
using TintworkFuzz::slot;

// Returns whatever its public fields hold. The entry point rewrites them between points, while the
// evaluators stay the same.
class FuzzContext : public NullShadeContext {
public:
    uint8_t hostReserved2() const override { return rayType; }
    bool isUvwOnly() const override { return uvwOnly; }
    uint8_t getContextType() const override { return contextType; }
    bool isBacksideHit() const override { return backside; }
    Ray getRay() const override { return Ray{PrecisePos{}, ray}; }
    Dir getNormal(int32_t) const override { return normal; }
    Pos getUvw(int32_t) const override { return uvw; }
    Pos getContextUvw() const override { return uvw; }
    Dir getDUvw(int32_t) const override { return duvw; }
    // One matrix answers for both the bump base and the object matrix, so a change to the field
    // affects both queries.
    Matrix33 getBumpBase(int32_t) const override { return bumpBase; }
    Matrix33 getObjectMatrix() const override { return bumpBase; }
    // Scales with the requested factor. The pixel size is a raw float, so the answer may be
    // negative, infinite or NaN.
    float getPixelToWorld(const Optional<PrecisePos>&, float factor) const override { return pixel * factor; }

    uint8_t rayType = 0, contextType = 38;
    bool uvwOnly = false, backside = false;
    Dir ray, normal, duvw;
    Pos uvw;
    Matrix33 bumpBase;
    float pixel = 0.0f;
};

// Adds the evaluator only when create() accepted the settings. A refusal leaves the list unchanged
// and the remaining maps still run.
template <class T>
void keep(std::vector<SharedPtr<const IMapEvaluator>>& out, const Expected<SharedPtr<T>, String>& made) {
    if (made.hasValue()) {
        out.push_back(made.value());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fields f(data, size);
    // The settings are defaults and owe nothing to the input, so the result is taken without a
    // test. The checker and noise maps share this mapper.
    const UvMapperEvaluation mapper = UvMapperEvaluation::prepare(UvMapperSettings{}).value();
    std::vector<SharedPtr<const IMapEvaluator>> evaluators;

    evaluators.push_back(makeSharedPtr<CheckerEvaluator>(mapper, CheckerMapSettings{f.f32()}, slot(f), slot(f)));
    // Braced initialisers are evaluated left to right, so the mode, direction and flag are read in
    // that order.
    FalloffMapSettings falloff{FalloffMode(f.i32()), f.dir(), f.flag()};
    keep(evaluators, FalloffMapEvaluator::create(falloff, slot(f), slot(f)));
    evaluators.push_back(makeSharedPtr<FresnelEvaluator>(FresnelMapSettings{f.f32()}, slot(f), slot(f)));
    evaluators.push_back(makeSharedPtr<FrontBackMapEvaluator>(slot(f), slot(f)));
    // The count is 0 to 3, while the index is any 32-bit value, negative ones included.
    const int32_t count = int32_t(f.u32() % 4u);
    const int32_t index = f.i32();
    const Optional<int32_t> chosen = selectedEntry(count, index);
    // A chosen entry must lie in 0 to count - 1: with a count of 3, a choice of 3 traps. Having no
    // choice is accepted, and with a count of 0 it is the only accepted answer.
    if (chosen && (*chosen < 0 || *chosen >= count)) {
        __builtin_trap();
    }
    evaluators.push_back(makeSharedPtr<RaySwitcherMapEvaluator>(
        StaticArray<ColorOrMapEvaluator, 4>{slot(f), slot(f), slot(f), slot(f)}));
    ColorMathMapSettings math{f.rgb(), f.dir(), f.f32(), f.rgb(), f.flag(), f.flag(), f.flag()};
    // Kept under its own type first, because constant() is called on it before it joins the list
    // of base pointers.
    const auto mathEvaluator = makeSharedPtr<ColorMathMapEvaluator>(math, slot(f));
    (void)mathEvaluator->constant();
    evaluators.push_back(mathEvaluator);
    NoiseMapSettings noise{NoiseType(f.i32()), f.f32(), f.f32(), f.f32(), f.f32()};
    keep(evaluators, NoiseMapEvaluator::create(mapper, noise, slot(f), slot(f)));
    MixMapSettings mix{f.i32(), MixMode(f.i32()), f.flag(), f.f32(), f.f32(), f.f32(), f.f32(),
                       f.flag(), f.f32(), f.f32()};
    keep(evaluators, MixMapEvaluator::create(mix, slot(f), slot(f), slot(f)));
    evaluators.push_back(
        makeSharedPtr<BumpConverterEvaluator>(slot(f), BumpConverterSettings{f.i32(), f.f32(), f.f32()}));
    // The mode is brought into range here because this evaluator is constructed directly, with no
    // create() step that could refuse it. The second setting stays raw.
    evaluators.push_back(makeSharedPtr<DebugMapEvaluator>(
        DebugMapSettings{DebugMode(uint8_t(f.u32() % uint32_t(kDebugModeCount))), f.i32()}));
    evaluators.push_back(makeSharedPtr<UserPropertyMapEvaluator>(String(u"fuzz"), slot(f), slot(f)));
    evaluators.push_back(makeSharedPtr<TonemapControlMapEvaluator>(
        TonemapControlMapSettings{f.flag(), f.flag(), f.flag()}, slot(f)));
    evaluators.push_back(makeSharedPtr<UnsupportedMapEvaluator>(slot(f)));
    MultiMapSettings multi;
    // One word carries three switches in its low bits: 5 turns on the primitive and exact-id
    // sources and leaves the material name off.
    const uint32_t sources = f.u32();
    multi.randomization.clearFlags();
    multi.randomization.hashPrimitive = (sources & 1u) != 0;
    multi.randomization.hashMaterialName = (sources & 2u) != 0;
    multi.randomization.exactMaterialId = (sources & 4u) != 0;
    multi.randomization.seed = f.i32();
    multi.mixAmount = f.f32();
    multi.hueRandomization = f.f32();
    multi.saturationRandomization = f.f32();
    multi.gammaRandomization = f.f32();
    multi.blurMultiplier = f.f32();
    // Zero to four slots, so an evaluator with nothing to choose from is built as well.
    Array<MultiMapEvaluator::Slot> multiSlots(int32_t(f.u32() % 5u));
    for (MultiMapEvaluator::Slot& entry : multiSlots) {
        entry.map = slot(f);
        // Any bit pattern, so weights may be zero, negative or NaN and need not add up to
        // anything.
        entry.frequency = f.f32();
    }
    evaluators.push_back(makeSharedPtr<MultiMapEvaluator>(multi, std::move(multiSlots)));
    NormalMapSettings normal{f.f32(), f.i32(), f.flag(), f.flag(), f.flag(), f.f32(), f.f32(), f.f32()};
    // Read into a local so that the factory below can capture it by value. The factory then holds
    // its own copy and does not depend on this scope.
    const ColorOrMapEvaluator filtered = slot(f);
    evaluators.push_back(makeSharedPtr<NormalMapEvaluator>(
        normal, slot(f), slot(f),
        NormalMapEvaluator::FilteringFactory([filtered] { return filtered.sharedMap(); })));

    // Lives outside the loop, so a field that a point does not set keeps its value from the point
    // before.
    FuzzContext context;
    for (int point = 0; point < 4; ++point) {
        context.rayType = uint8_t(f.u32());
        // Gives 93 once the input has run out, since a missing flag reads as clear.
        context.contextType = f.flag() ? 38 : 93;
        context.uvwOnly = f.flag();
        context.backside = f.flag();
        context.ray = f.dir();
        context.normal = f.dir();
        context.duvw = f.dir();
        const float ux = f.f32(), uy = f.f32(), uz = f.f32();
        context.uvw = Pos(ux, uy, uz);
        context.pixel = f.f32();
        // With the flag clear, the matrix of an earlier point stays in use.
        if (f.flag()) {
            const Dir r0 = f.dir(), r1 = f.dir(), r2 = f.dir();
            context.bumpBase = Matrix33(r0, r1, r2);
        }
        float sink = 0.0f;
        for (const SharedPtr<const IMapEvaluator>& e : evaluators) {
            // A new cache for each evaluator at each point. Its four calls share it, but nothing
            // carries over to another map or position.
            MapCache cache{};
            sink += e->evalColor(context, &cache).r + e->evalMono(context, &cache).value;
            sink += e->evalBump(context, &cache)[0] + e->evalSlopeMoments(context, &cache).moments[0];
        }
        // The volatile store makes the results count as used, so the calls that produced them
        // cannot be dropped as dead code.
        volatile float used = sink;
        (void)used;
        // Tested after evaluating, so even an empty input runs one point. A point cut short by the
        // end of the input still runs, with zeros for its missing fields.
        if (f.exhausted()) {
            break;
        }
    }
    return 0;
}
