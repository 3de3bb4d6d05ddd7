// Hostile settings and shading points for the tile, triplanar and text
// maps' evaluators (compiled in here, so that the sanitizers and coverage
// see them): little-endian 32-bit fields, settings first, then points
// (missing bytes read as 0). Pattern strings and texts are spelt from the
// input's bytes. Enumerations take any stored value, so refused ones go
// through create(); floats take any bit pattern. An Exception (a mapper
// mode the tile map cannot place, a text too large to rasterise) is an
// answer; a crash, hang or undefined behaviour is a finding.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "FuzzFields.h"
#include "Tintwork/NullShadeContext.h"
#include "Tintwork/maps/TextMapEvaluator.h"
#include "Tintwork/maps/TileMapEvaluator.h"
#include "Tintwork/maps/TriplanarMapEvaluator.h"

namespace {

using namespace Norix;

using TintworkFuzz::Fields;

// Position, normal, triangle, box and transform are independent values, so the geometry described
// need not be consistent.
class FuzzContext : public NullShadeContext {
public:
    uint8_t getContextType() const override { return contextType; }
    bool isUvwOnly() const override { return uvwOnly; }
    bool isBacksideHit() const override { return backside; }
    Ray getRay() const override { return Ray{PrecisePos{}, ray}; }
    PrecisePos getPosition(bool) const override { return PrecisePos{position[0], position[1], position[2]}; }
    Dir getNormal(int32_t) const override { return normal; }
    Pos getUvw(int32_t) const override { return uvw; }
    Pos getContextUvw() const override { return uvw; }
    Dir getDUvw(int32_t) const override { return duvw; }
    Optional<StaticArray<PrecisePos, 3>> getTriangleVertices() const override { return triangle; }
    AffineTm getObjectTransform() const override { return objectTransform; }
    // Derived from the transform instead of stored, so the two answers agree.
    Matrix33 getObjectMatrix() const override { return linearPart(objectTransform); }
    BoundingBox<Pos> getObjectBbox(BoundingBoxType) const override { return box; }
    Vector2 unprojectPoint(const Optional<PrecisePos>&, UnprojectPoint) const override { return screen; }

    uint8_t contextType = 38;
    bool uvwOnly = false, backside = false;
    Dir ray, normal, duvw;
    Pos uvw, position;
    Optional<StaticArray<PrecisePos, 3>> triangle;
    AffineTm objectTransform;
    BoundingBox<Pos> box;
    Vector2 screen;
};

// A slot input that queries the context it receives. Constant inputs would leave the context that
// the tile map passes down unread.
class ContextReadingInput final : public IMapEvaluator {
public:
    // Members initialise in declaration order, so the input supplies four colour floats, two mono
    // floats and three bump floats, 36 bytes in all. Reordering the fields changes what stored
    // inputs mean.
    explicit ContextReadingInput(Fields& f)
        : m_color{f.f32(), f.f32(), f.f32(), f.f32()}, m_mono{f.f32(), f.f32()}, m_bump(f.dir()) {}
    RgbAlpha evalColor(const IShadeContext&, MapCache*) const override { return m_color; }
    MonoAlpha evalMono(const IShadeContext& c, MapCache*) const override {
        // Reads what the tile context answers, so its paths run.
        (void)c.getUvw(0);
        (void)c.getContextUvw();
        (void)c.getDUvw(0);
        (void)c.getPosition(false);
        (void)c.getIdentifier(9);
        // The answers read above are discarded; the queries matter only for the code they run.
        return m_mono;
    }
    Dir evalBump(const IShadeContext& c, MapCache*) const override {
        // Adds a fixed offset to the first row of the bump base, so a wild value in either one
        // reaches the calling map.
        return Dir(c.getBumpBase(0).rows[0] + m_bump);
    }

private:
    RgbAlpha m_color;
    MonoAlpha m_mono;
    Dir m_bump;
};

/// A slot whose input also asks the context it is given (the tile context).
ColorOrMapEvaluator readingSlot(Fields& f) {
    // The colour is read before the flag in both cases. A plain slot takes 16 bytes and one with a
    // map 16 + 36 = 52.
    const Rgb color = f.rgb();
    if (!f.flag()) {
        return ColorOrMapEvaluator(color);
    }
    return ColorOrMapEvaluator(color, makeSharedPtr<ContextReadingInput>(f));
}

// Takes only successful results, so a refusal returned as a value ends here, while one that is
// thrown is caught in build().
template <class T>
void keep(std::vector<SharedPtr<const IMapEvaluator>>& out, const Expected<SharedPtr<T>, String>& made) {
    if (made.hasValue()) {
        out.push_back(made.value());
    }
}

/// Builds an evaluator; an enumeration value outside its type stops the
/// build with the library's stop exception, which is that input's answer.
template <class Make>
void build(std::vector<SharedPtr<const IMapEvaluator>>& out, Make make) {
    // The make callback runs inside the try block and is not stored, so callers may capture their
    // locals by reference. If it throws, the list is unchanged.
    try {
        keep(out, make());
    } catch (const std::exception&) {
    }
}

// An exception skips the remaining calls for this evaluator at this point only. The caller goes on
// with the next evaluator.
void evaluate(const IMapEvaluator& e, const IShadeContext& context) {
    try {
        MapCache cache{};
        float sink = e.evalColor(context, &cache).r + e.evalMono(context, &cache).value;
        sink += e.evalBump(context, &cache)[0] + e.evalSlopeMoments(context, &cache).moments[0];
        // Asks for colour again without a cache, after the cached calls, so the uncached path runs
        // on the same point.
        sink += e.evalColor(context, nullptr).g;
        volatile float used = sink;
        (void)used;
    } catch (const std::exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fields f(data, size);
    std::vector<SharedPtr<const IMapEvaluator>> evaluators;

    UvMapperSettings mapperSettings;
    // A single byte is taken here, so the fields after it no longer start at multiples of four.
    // Reads simply continue from the current byte.
    mapperSettings.mode = UvMapperMode(f.u8() % 4u);
    mapperSettings.mapping.offset = f.dir();
    mapperSettings.mapping.scale = f.dir();
    const Expected<UvMapperEvaluation, String> mapper = UvMapperEvaluation::prepare(mapperSettings);
    TileMapSettings tile;
    // The remainder of a signed value keeps its sign: 14 gives 2, but -13 gives -1. Values below
    // zero therefore reach the cast too. The other enumerations reduced from a signed field behave
    // alike.
    tile.patternType = PatternType(f.i32() % 12);
    // The first byte modulo 64 sets the length, then one byte picks each character from the 15
    // offered. A byte of 27 gives index 12, the bar. Length 0 gives an empty pattern.
    tile.customPattern = f.text("0123456789. |-e");
    tile.tileColorAspectRatio = f.f32();
    tile.tileSize = f.vec2();
    tile.tileSizeVariance = f.vec2();
    tile.tileShrinking = f.vec2();
    tile.tileOffset = f.vec2();
    tile.tileRotation = f.f32();
    tile.gapThickness = f.f32();
    tile.gapBlur = f.f32();
    tile.cornerRadius = f.f32();
    tile.tileColorMapping = TileColorMapping(f.i32() % 4);
    tile.placement = TexturePlacement(f.i32() % 3);
    tile.distortionEnable = f.flag();
    tile.distortionScale = f.f32();
    // When the mapper is refused, the three slots are not read either, so the triplanar settings
    // start right after the distortion scale.
    if (mapper) {
        // Separate declarators are initialised in order, which fixes which bytes belong to which
        // slot.
        ColorOrMapEvaluator tileColor = readingSlot(f), gapColor = readingSlot(f), distortion = readingSlot(f);
        build(evaluators, [&] { return TileMapEvaluator::create(*mapper, tile, tileColor, gapColor, distortion); });
    }

    TriplanarMapSettings triplanar;
    for (auto& plane : triplanar.planes) {
        for (uint8_t& axis : plane) {
            // One byte per axis, reduced to 0 to 6. The byte is unsigned, so no negative value
            // arises.
            axis = uint8_t(f.u8() % 7u);
        }
    }
    triplanar.useOnlyMap0 = f.flag();
    triplanar.uvwScale = f.f32();
    triplanar.uvwOffset = f.dir();
    triplanar.uvwRotation = f.dir();
    triplanar.flipMappingOnBackside = f.flag();
    triplanar.space = TriplanarSpace(f.i32() % 4);
    // Without the flag the custom transform keeps its default, even when the chosen space would
    // use it.
    if (f.flag()) {
        const Float4 r0 = f.dir(), r1 = f.dir(), r2 = f.dir();
        triplanar.customTransform = AffineTm(withW(r0, f.f32()), withW(r1, f.f32()), withW(r2, f.f32()));
    }
    ColorOrMapEvaluator x = readingSlot(f), y = readingSlot(f), z = readingSlot(f), blending = readingSlot(f);
    build(evaluators, [&] { return TriplanarMapEvaluator::create(triplanar, x, y, z, blending); });

    TextMapSettings text;
    text.text = f.text("TextMap ig|.W_");
    text.textColor = f.rgb();
    text.backgroundColor = f.rgb();
    // Mostly small sizes (rasterising is what costs); any value now and then.
    const uint8_t fontSize = f.u8();
    // Usually -4 to 27: a byte of 40 gives 8 - 4 = 4, and 0 gives -4, so zero and negative sizes
    // are covered. Only a byte of 255 reads a full 32-bit size.
    text.fontSize = fontSize == 255 ? f.i32() : int32_t(fontSize % 32u) - 4;
    try {
        // Held under its own type so that fill() can be called directly. If construction or fill()
        // throws, the map never joins the list.
        const auto textMap = makeSharedPtr<TextMapEvaluator>(text);
        (void)textMap->fill(Pixel{int32_t(f.u8() % 16u), int32_t(f.u8() % 16u)});
        evaluators.push_back(textMap);
    } catch (const std::exception&) {
    }

    FuzzContext context;
    for (int point = 0; point < 4; ++point) {
        // One byte holds six bits of choices. For example 52 is 32 + 16 + 4: the low two bits are
        // clear, which gives 93, then uvw-only, a new triangle and a new transform, with backside
        // off.
        const uint8_t kind = f.u8();
        context.contextType = (kind & 3u) == 0 ? 93 : 38;
        context.uvwOnly = (kind & 4u) != 0;
        context.backside = (kind & 8u) != 0;
        context.ray = f.dir();
        context.normal = f.dir();
        context.duvw = f.dir();
        context.uvw = Pos(f.f32(), f.f32(), f.f32());
        context.position = Pos(f.f32(), f.f32(), f.f32());
        context.screen = f.vec2();
        // The two corners are read independently, so the first may lie beyond the second on some
        // axes.
        context.box = BoundingBox<Pos>{Pos(f.f32(), f.f32(), f.f32()), Pos(f.f32(), f.f32(), f.f32())};
        // With the bit clear, the triangle of an earlier point remains. It is absent only until
        // some point has set one.
        if ((kind & 16u) != 0) {
            context.triangle = StaticArray<PrecisePos, 3>{PrecisePos{f.f32(), f.f32(), f.f32()},
                                                          PrecisePos{f.f32(), f.f32(), f.f32()},
                                                          PrecisePos{f.f32(), f.f32(), f.f32()}};
        }
        // The transform persists between points in the same way, starting from its default.
        if ((kind & 32u) != 0) {
            const Float4 r0 = f.dir(), r1 = f.dir(), r2 = f.dir();
            context.objectTransform = AffineTm(r0, r1, r2);
        }
        for (const SharedPtr<const IMapEvaluator>& e : evaluators) {
            evaluate(*e, context);
        }
        // Stops once the input is used up, since further points would be read entirely as zeros.
        if (f.exhausted()) {
            break;
        }
    }
    return 0;
}
