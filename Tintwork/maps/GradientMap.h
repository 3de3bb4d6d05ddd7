#pragma once
// The gradient map's settings and evaluator. A scalar parameter t comes
// from the point's uvw by one of nine shapes (or from a source map) and is
// carried through a list of colour stops, each with a position in [0, 1], a
// colour that may be a map, and an interpolation towards the next stop.
// The evaluator sorts the stops once (stably: stops of equal position keep
// their list order) and is read-only afterwards.

#include <cstdint>

#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/string/String.h"
#include "Tintwork/Export.h"
#include "Tintwork/UvMapperEvaluation.h"
#include "Tintwork/maps/MapEvaluator.h"

namespace Norix {

/// "box", "diagonal", "linear", "mapped", "pong", "radial", "spiral", "sweep", "tartan".
enum class GradientType : int32_t { Box = 0, Diagonal, Linear, Mapped, Pong, Radial, Spiral, Sweep, Tartan };
/// "ease_in", "ease_out", "ease_in_out", "linear", "solid".
enum class GradientInterpolation : int32_t { EaseIn = 0, EaseOut, EaseInOut, Linear, Solid };

inline bool isValid(GradientType v) { return uint32_t(v) <= 8u; }
inline bool isValid(GradientInterpolation v) { return uint32_t(v) <= 4u; }

/// One stop: "name", "color", "position" (0 to 1), "interpolation".
struct GradientStopSettings {
    String name;
    ColorOrMapSettings color;
    float position = 0.0f;
    GradientInterpolation interpolation = GradientInterpolation::Linear;
};

/// "uvMapper" (empty: a default mapper), "type", "defaultInterpolation",
/// "customInterpolation", "stops", "sourceMap", with their declared defaults.
struct GradientMapSettings {
    Optional<UvMapperSettings> uvMapper;
    GradientType type = GradientType::Linear;
    GradientInterpolation defaultInterpolation = GradientInterpolation::Linear;
    bool customInterpolation = false;
    Stack<GradientStopSettings> stops;
    ColorOrMapSettings sourceMap;

    /// What a new map holds: a mapper in "uvw" mode on channel 1, and the
    /// stops "Stop #1" (0, black), "Stop #2" (0.5, grey 0.5), "Stop #3" (1, white).
    TINTWORK_API static GradientMapSettings makeNew();
};

/// "Stop #" and the index in decimal, as the simple text serializer writes it.
TINTWORK_API String gradientStopName(int32_t index);

class TINTWORK_API GradientMapEvaluator final : public IMapEvaluator {
public:
    /// Refuses a type outside its items, the interpolation of a stop that
    /// begins a segment outside its items, and a mapper setting outside its
    /// items.
    static Expected<SharedPtr<const GradientMapEvaluator>, String> create(const GradientMapSettings& settings);
    /// The evaluator with its constant part: none for two or more stops,
    /// opaque black for none, the stop's colour for one stop without a map;
    /// one stop with a map gives that map's evaluator itself.
    static Expected<OptimizedEvaluation, String> optimize(const GradientMapSettings& settings);

    /// Use create, which checks the settings first.
    GradientMapEvaluator(const GradientMapSettings& settings, UvMapperEvaluation uvMapper);

    RgbAlpha evalColor(const IShadeContext& context, MapCache* cache) const override;
    MonoAlpha evalMono(const IShadeContext& context, MapCache* cache) const override;
    Dir evalBump(const IShadeContext& context, MapCache* cache) const override;
    NormalFilteringData evalSlopeMoments(const IShadeContext& context, MapCache* cache) const override;

    /// The parameter t at the point; empty when a wrap mode rejects u or v.
    Optional<float> parameter(const IShadeContext& context, MapCache* cache) const;

    struct Stop {
        float position;
        GradientInterpolation interpolation;
        ColorOrMapEvaluator color;
    };
    /// The stops in ascending position.
    const Stack<Stop>& stops() const { return m_stops; }

private:
    template <class Op>
    typename Op::Value evaluate(const IShadeContext& context, MapCache* cache) const;

    GradientType m_type;
    Stack<Stop> m_stops;
    UvMapperEvaluation m_uvMapper;
    Optional<ColorOrMapEvaluator> m_source;
};

} // namespace Norix
