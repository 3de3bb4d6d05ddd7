#pragma once
// A colour slot of a material: a colour, an input map with a tint and a
// multiplier, and the way the map's value combines with the colour. Its
// evaluator is built once with the owning map's evaluator; a map that is
// constant, or that can contribute nothing (a black tint, or a blend weight
// below 0.000001), is folded into the slot's constants then, so the shading
// point never calls it.

#include <cstdint>

#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/base/Variant.h"
#include "NorixLib/geometry/Color.h"
#include "NorixLib/geometry/Float4.h"
#include "NorixLib/model/EntityHolder.h"
#include "Tintwork/Export.h"
#include "Tintwork/IMap.h"
#include "Tintwork/maps/MapEvaluator.h"

namespace Norix {

class TINTWORK_API MaterialMapSlot {
public:
    /// Item names "none", "alphaBlend", "add", "subtract".
    enum class Interpolation : uint8_t { None = 0, AlphaBlend = 1, Add = 2, Subtract = 3 };

    Rgb mapTint{1.0f, 1.0f, 1.0f, 1.0f};
    Rgb color;
    EntityHolder<IMap> map;
    bool mapOn = true;
    float intensityMultiplier = 1.0f;
    Interpolation interpolationMode = Interpolation::AlphaBlend;
    float alphaBlendMultiplier = 1.0f;

    MaterialMapSlot() = default;
    /// A float colour v becomes (v, v, v, v).
    MaterialMapSlot(const Variant<Rgb, float>& color, EntityHolder<IMap> map, bool mapOn, const Rgb& mapTint,
                    float intensityMultiplier, Interpolation interpolationMode, float alphaBlendMultiplier);

    /// Colour and tint compare their first three components; the map by entity.
    bool operator==(const MaterialMapSlot& other) const;
    /// The three-way result of `compare`: -1 less, 0 equivalent, 1 greater, -128 unordered.
    static constexpr int8_t kLess = -1, kEquivalent = 0, kGreater = 1, kUnordered = -128;
    /// Lexicographic over colour (r, g, b), map (object address, 0 for none),
    /// mapOn, tint (r, g, b), multiplier, mode and blend multiplier: the
    /// first value that is not equivalent decides; a NaN there is unordered.
    int8_t compare(const MaterialMapSlot& other) const;
    /// `compare` gives less (unordered and equivalent give false).
    bool operator<(const MaterialMapSlot& other) const { return compare(other) == kLess; }

    /// Colour, tint (four lanes) and both multipliers interpolated; map,
    /// mapOn and mode are a's.
    static MaterialMapSlot lerp(const MaterialMapSlot& a, const MaterialMapSlot& b, float t);

    class TINTWORK_API Evaluator {
    public:
        /// Not usable before assignment: NaN tint and colour, no evaluator.
        Evaluator();
        explicit Evaluator(const MaterialMapSlot& slot);

        /// The slot's colour at the point: C without a map, else the map's
        /// colour times the tint combined with C.
        RgbAlpha evalColor(const IShadeContext& context, MapCache* cache) const;
        /// The slot's single value at the point.
        float evalMono(const IShadeContext& context, MapCache* cache) const;

        const IMapEvaluator* evaluator() const { return m_evaluator.get(); }
        const Float4& tint() const { return m_tint; }
        const Float4& colour() const { return m_colour; }
        /// Radiance form of C (then the base mono value); reflectance form
        /// clamped to [0, 1] (then the clamped base mono value).
        const Float4& radiance() const { return m_radiance; }
        const Float4& reflectance() const { return m_reflectance; }

    private:
        void fold(const RgbAlpha& mapColour, const MonoAlpha& mapMono);

        SharedPtr<const IMapEvaluator> m_evaluator;
        Float4 m_tint;
        float m_alphaBlendMultiplier;
        Interpolation m_interpolationMode;
        Float4 m_colour;
        Float4 m_radiance;
        Float4 m_reflectance;
    };
};

/// False for infinite or NaN colours or tints, infinite, NaN or negative
/// multipliers, and a blend multiplier above 1 under alphaBlend.
TINTWORK_API bool isValid(const MaterialMapSlot& slot);

} // namespace Norix
