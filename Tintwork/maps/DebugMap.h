#pragma once
// The debug map's evaluator: one quantity of the shading point shown as a
// colour (identifiers as stable pseudo-random colours, vectors raw or
// remapped, distances and sizes as grey). Points that are no surface hit
// are black.

#include <cstdint>

#include "NorixLib/base/Expected.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/geometry/Color.h"
#include "NorixLib/string/String.h"
#include "Tintwork/Export.h"
#include "Tintwork/maps/MapEvaluator.h"

namespace Norix {

/// What the debug map shows, in the order of the "mode" items.
enum class DebugMode : uint8_t {
    PrimitiveType = 0,
    MeshComponent = 1,
    MaterialId = 2,
    PrimitiveId = 3,
    SourceNode = 4,
    DUvw = 5,
    AbsDUvw = 6,
    PixelToWorld = 7,
    WorldPosition = 8,
    ShadingNormal = 9,
    GeometryNormal = 10,
    DotProductShading = 11,
    ZDepth = 12,
    BacksideHit = 13,
    Tangent = 14,
    ObjectSpaceNormal = 15,
    ObjectGradient = 16,
    WireColor = 17,
    Uvw = 18,
    SubPrimitiveId = 19,
    MaterialType = 20,
    CircleOfConfusion = 21,
};
inline constexpr int32_t kDebugModeCount = 22;

struct DebugMapSettings {
    DebugMode mode = DebugMode::PrimitiveType;
    int32_t uvwChannel = 0;
};

/// The user property whose colour the wireColor mode shows.
inline constexpr const char* kWireColorProperty = "tintwk.wireCol";

/// The colour of a 64-bit identifier: the first three bytes of the byte hash
/// of its eight bytes (least significant first), over 255.
TINTWORK_API Rgb identifierColor(uint64_t value);

class TINTWORK_API DebugMapEvaluator final : public IMapEvaluator {
public:
    /// The mode's colour at the point (alpha not included); a mode outside
    /// the items stops on a surface hit (the enum property holds none).
    Rgb color(const IShadeContext& context) const;

    RgbAlpha evalColor(const IShadeContext& context, MapCache* cache) const override;
    MonoAlpha evalMono(const IShadeContext& context, MapCache* cache) const override;

    explicit DebugMapEvaluator(const DebugMapSettings& settings);

private:
    DebugMode m_mode;
    int32_t m_uvwChannel;
    uint64_t m_wireColorHash;
};

} // namespace Norix
