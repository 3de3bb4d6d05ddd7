#pragma once
// The tile map's per-point part: bricks or tiles laid out in the rows of a
// bond (TilePattern.h), separated by a gap, each tile varied at random
// (joints, shrinking, offset in its gap, rotation), its corners rounded and
// its border distorted by a map. The tile colour's input map is evaluated
// through a TileMapContext, which shows it tile-local coordinates, the tile
// centre or the tile's identifier. Built once by create (which refuses what
// would make the layout meaningless), then read by many threads at once;
// nothing is allocated per point.

#include <cstdint>

#include "NorixLib/base/Expected.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/string/String.h"
#include "Tintwork/Export.h"
#include "Tintwork/UvMapperEvaluation.h"
#include "Tintwork/maps/MapEvaluator.h"
#include "Tintwork/maps/TilePattern.h"
#include "Tintwork/maps/TileRandom.h"

namespace Norix {

/// What the tile colour's input map is shown: "Original" (the point as it
/// is), "PerTile" (tile-local coordinates), "Center" (the tile's centre).
enum class TileColorMapping : int32_t { Original = 0, PerTile = 1, Center = 2 };
/// How tile-local coordinates fill a tile: "Crop" (one aspect for all
/// tiles), "Stretch" (0 to 1 across every tile).
enum class TexturePlacement : int32_t { Crop = 0, Stretch = 1 };

/// The tile map's settings, with the declared defaults.
struct TileMapSettings {
    PatternType patternType = PatternType::StretcherBond;
    String customPattern = String::fromAscii("0 1 1 | .25 .5 1 | .125 .25 .25 .5");
    float tileColorAspectRatio = 1.0f;
    Vector2 tileSize{4.0f, 2.0f};
    Vector2 tileSizeVariance{0.0f, 0.0f};
    Vector2 tileShrinking{0.0f, 0.0f};
    Vector2 tileOffset{0.0f, 0.0f};
    float tileRotation = 0.0f;
    float gapThickness = 0.1f;
    float gapBlur = 0.0f;
    float cornerRadius = 0.0f;
    TileColorMapping tileColorMapping = TileColorMapping::PerTile;
    TexturePlacement placement = TexturePlacement::Crop;
    bool distortionEnable = true;
    float distortionScale = 0.5f;
};

/// A rectangle in pattern space.
struct TileRect {
    float minU = 0.0f, minV = 0.0f, maxU = 0.0f, maxV = 0.0f;
};

/// The cell of the tile a point lies in, before the gap: its rectangle (u in
/// the row's shifted coordinates), the row's shift, the tile's identifier.
struct TileCell {
    TileRect rect;
    float shift = 0.0f;
    uint64_t tileId = 0;
};

/// A found tile: its rectangle after gap, shrinking and offset, its insets
/// (left, bottom, right, top: the room between rectangle and cell), the
/// point carried into the tile's own frame, and the identifier.
struct TileShape {
    TileRect rect;
    float insets[4] = {};
    Pos point;
    uint64_t tileId = 0;
};

class TINTWORK_API TileMapEvaluator final : public IMapEvaluator {
public:
    /// Resolves the pattern; refuses a tile size not above 0 on either axis,
    /// a pattern row height or width not above 0, and a stored patternType,
    /// tileColorMapping or placement outside its items.
    static Expected<SharedPtr<TileMapEvaluator>, String> create(UvMapperEvaluation mapper,
                                                                 const TileMapSettings& settings,
                                                                 ColorOrMapEvaluator tileColor,
                                                                 ColorOrMapEvaluator gapColor,
                                                                 ColorOrMapEvaluator distortionMap);

    TileMapEvaluator(UvMapperEvaluation mapper, const TileMapSettings& settings, TilePattern pattern,
                     ColorOrMapEvaluator tileColor, ColorOrMapEvaluator gapColor, ColorOrMapEvaluator distortionMap);

    RgbAlpha evalColor(const IShadeContext& context, MapCache* cache) const override;
    MonoAlpha evalMono(const IShadeContext& context, MapCache* cache) const override;
    Dir evalBump(const IShadeContext& context, MapCache* cache) const override;
    NormalFilteringData evalSlopeMoments(const IShadeContext& context, MapCache* cache) const override;

    /// The pattern-space point of the shading point and the factor that
    /// carried uv there ((1, 1) outside uvw mode).
    Pos patternPoint(const IShadeContext& context, Vector2& patternScale) const;
    /// The cell at (u, v) in pattern space; none in no row or column.
    Optional<TileCell> findTile(float u, float v) const;
    /// The tile inside a cell, and the point p (u already shifted) in it.
    TileShape shapeTile(const TileCell& cell, const Pos& p) const;

    const TileMapSettings& settings() const { return m_settings; }
    const UvMapperEvaluation& mapper() const { return m_mapper; }
    const AffineTm& inverseUvwTransform() const { return m_inverseUvwTransform; }

    /// The random streams: column and row joints, shrink u and v, offset u
    /// and v, rotation.
    static constexpr TileRandom::Stream kColumnJoints{1234, -1.0f, 1.0f};
    static constexpr TileRandom::Stream kRowJoints{5678, -1.0f, 1.0f};
    static constexpr TileRandom::Stream kShrinkU{1122, 0.0f, 1.0f};
    static constexpr TileRandom::Stream kShrinkV{-3344, 0.0f, 1.0f};
    static constexpr TileRandom::Stream kOffsetU{5566, -1.0f, 1.0f};
    static constexpr TileRandom::Stream kOffsetV{-7788, -1.0f, 1.0f};
    static constexpr TileRandom::Stream kRotation{99, -1.0f, 1.0f};

private:
    struct Span {
        float start = 0.0f, end = 0.0f;
        /// The global index, wrapping (identifiers only mix it).
        uint64_t index = 0;
        int32_t local = 0;
    };
    template <class Result, class Operation>
    Result evaluate(const IShadeContext& context, MapCache* cache, Operation operation) const;
    /// The span of the sizes (in pitches) that holds x, repeated every
    /// period; none past the last.
    static Optional<Span> findSpan(float x, const Stack<float>& sizes, float pitch, float period);
    /// The span's joints moved at random, the span stepping to its
    /// neighbour when x lies past a moved joint.
    Span moveJoints(Span span, float x, const Stack<float>& sizes, float pitch, float variance, float hashOffset,
                    const TileRandom::Stream& stream) const;
    float moveJoint(float joint, float x, int32_t index, const Stack<float>& sizes, float pitch, float variance,
                    float hashOffset, const TileRandom::Stream& stream) const;
    Optional<float> borderDistance(const TileShape& tile, const IShadeContext& context,
                                   const Vector2& patternScale) const;

    UvMapperEvaluation m_mapper;
    TileMapSettings m_settings;
    TilePattern m_pattern;
    Vector2 m_extent;
    Stack<float> m_rowWidths;
    ColorOrMapEvaluator m_tileColor;
    ColorOrMapEvaluator m_gapColor;
    ColorOrMapEvaluator m_distortionMap;
    AffineTm m_inverseUvwTransform;
};

} // namespace Norix
