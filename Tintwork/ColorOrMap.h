#pragma once
// A colour that an input map may replace: the value maps hold for such
// properties, and its evaluator (built once with the owning map's
// evaluator: the constants, or the input's evaluator when the map is on and
// does not fold into a constant).

#include "NorixLib/geometry/Color.h"
#include "NorixLib/model/EntityHolder.h"
#include "Tintwork/Export.h"
#include "Tintwork/IMap.h"
#include "Tintwork/maps/MapEvaluator.h"

namespace Norix {

struct TINTWORK_API ColorOrMap {
    Rgb color;
    EntityHolder<IMap> map;
    bool mapOn = true;

    /// color (all four lanes) interpolated; map and mapOn are a's.
    static ColorOrMap lerp(const ColorOrMap& a, const ColorOrMap& b, float t);

    class TINTWORK_API Evaluator : public ColorOrMapEvaluator {
    public:
        explicit Evaluator(const ColorOrMap& value);
    };
};

/// The same map entity, colour r, g, b equal (the fourth lane ignored) and
/// "mapOn" equal.
TINTWORK_API bool operator==(const ColorOrMap& a, const ColorOrMap& b);

} // namespace Norix
