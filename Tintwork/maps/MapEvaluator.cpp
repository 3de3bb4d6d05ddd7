/*
 * Answers bump and slope queries with default values, ignoring both the shading point and the
 * memo.
 */
#include "Tintwork/maps/MapEvaluator.h"

namespace Norix {

MapEvaluator::~MapEvaluator() = default;

Dir MapEvaluator::evalBump(const IShadeContext&, MapCache*) const { return Dir(); }

NormalFilteringData MapEvaluator::evalSlopeMoments(const IShadeContext&, MapCache*) const { return {}; }

} // namespace Norix
