#pragma once
// The cellular map's settings and evaluator: a three-dimensional cellular
// pattern. Space is cut into unit cells (the uvw scaled by 1 / size), each
// holding a pseudo-random number of feature points; the value is the
// distance to the nearest point ("CIRCULAR") or the second nearest minus the
// nearest ("CHIPS"), and blends the low, mid and high colours. Cell seeds
// and point counts follow the pattern's historic rules exactly (seeds from a
// single-precision sum, counts compared with single table entries), so that
// scenes keep their look. The evaluator is read-only once built. Its bump is
// the bump converter's finite difference of its mono value through its UV
// mapper (step factor 20, the mapper's footprint divided by the size).

#include <cstdint>

#include "NorixLib/base/Expected.h"
#include "NorixLib/string/String.h"
#include "Tintwork/Export.h"
#include "Tintwork/UvMapperEvaluation.h"
#include "Tintwork/maps/MapEvaluator.h"

namespace Norix {

/// "CIRCULAR", "CHIPS".
enum class CellShape : int32_t { Circular = 0, Chips = 1 };

inline bool isValid(CellShape v) { return uint32_t(v) <= 1u; }

/// "shape", "highColor", "midColor", "lowColor", "uvMapper" (empty: a
/// default mapper), "size" (cell edge in uvw units, at least 0.001).
struct CellularMapSettings {
    CellShape shape = CellShape::Circular;
    ColorOrMapSettings highColor{Rgb{1.0f, 1.0f, 1.0f, 0.0f}, true, {}};
    ColorOrMapSettings midColor{Rgb{0.5f, 0.5f, 0.5f, 0.0f}, true, {}};
    ColorOrMapSettings lowColor{Rgb{0.0f, 0.0f, 0.0f, 0.0f}, true, {}};
    Optional<UvMapperSettings> uvMapper;
    float size = 0.3f;

    /// What a new map holds: a mapper in "local" (object-space) mode.
    TINTWORK_API static CellularMapSettings makeNew();
};

/// The probability table of a cell's point count: entry i is the chance of
/// exactly i + 1 points for a mean of 3, in single precision.
TINTWORK_API const float* cellularPointCountTable();
/// The seed of cell k (541 kx + 79 ky + 31 kz in single precision, then the generator's step).
TINTWORK_API uint32_t cellularCellSeed(float kx, float ky, float kz);
/// The number of feature points of a cell with that seed (1 to 9).
TINTWORK_API int32_t cellularPointCount(uint32_t seed);

class TINTWORK_API CellularMapEvaluator final : public IMapEvaluator {
public:
    /// Refuses a shape or a mapper setting outside its items.
    static Expected<SharedPtr<const CellularMapEvaluator>, String> create(const CellularMapSettings& settings);

    /// Use create, which checks the settings first.
    CellularMapEvaluator(const CellularMapSettings& settings, UvMapperEvaluation uvMapper);

    RgbAlpha evalColor(const IShadeContext& context, MapCache* cache) const override;
    MonoAlpha evalMono(const IShadeContext& context, MapCache* cache) const override;
    Dir evalBump(const IShadeContext& context, MapCache* cache) const override;

    /// The pattern's value at the shading point.
    float value(const IShadeContext& context) const;
    /// The pattern's value at a point in cell units (uvw times 1 / size).
    float valueAt(const Pos& p) const;

    float size() const { return m_size; }
    /// The bump step the bump converter uses.
    static constexpr float kBumpStep = 20.0f;
    const UvMapperEvaluation& uvMapper() const { return m_uvMapper; }

private:
    ColorOrMapEvaluator m_high;
    ColorOrMapEvaluator m_mid;
    ColorOrMapEvaluator m_low;
    UvMapperEvaluation m_uvMapper;
    float m_weights[4];
    float m_scale;
    float m_size;
};

} // namespace Norix
