/*
 * Reduces a colour with an optional input map to a plain colour where it can, and blends and
 * compares such values.
 */
#include "Tintwork/ColorOrMap.h"

namespace Norix {
namespace {

ColorOrMapEvaluator makeEvaluator(const ColorOrMap& value) {
    if (!value.mapOn || !value.map) {
        return ColorOrMapEvaluator(value.color);
    }
    // Asked only for a map that is present and switched on.
    const IMap::OptimizedResult result = value.map->getEvaluator();
    if (result.constant) {
        return ColorOrMapEvaluator(*result.constant);
    }
    return ColorOrMapEvaluator(value.color, result.evaluator);
}

} // namespace

ColorOrMap ColorOrMap::lerp(const ColorOrMap& a, const ColorOrMap& b, float t) {
    // t is not clamped. Lanes of 1 and 3 at t = 0.25 give 0.75 + 0.75 = 1.5.
    const float k = 1.0f - t;
    ColorOrMap result = a;
    result.color = Rgb{k * a.color.r + t * b.color.r, k * a.color.g + t * b.color.g, k * a.color.b + t * b.color.b,
                       k * a.color.w + t * b.color.w};
    return result;
}

bool operator==(const ColorOrMap& a, const ColorOrMap& b) {
    return a.map.get() == b.map.get() && a.mapOn == b.mapOn && a.color.r == b.color.r && a.color.g == b.color.g &&
           a.color.b == b.color.b;
}

ColorOrMap::Evaluator::Evaluator(const ColorOrMap& value) : ColorOrMapEvaluator(makeEvaluator(value)) {}

} // namespace Norix
