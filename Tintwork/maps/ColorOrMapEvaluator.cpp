/*
 * Settles an input's constants and its map at construction, so a later query only has to test the
 * pointer.
 */
#include "Tintwork/maps/ColorOrMapEvaluator.h"

namespace Norix {

ColorOrMapEvaluator::ColorOrMapEvaluator(const ColorOrMapSettings& settings)
    : m_color{settings.color.r, settings.color.g, settings.color.b, 1.0f},
      m_mono{(settings.color.r + settings.color.g + settings.color.b) / 3.0f, 1.0f},
      m_map(settings.mapOn ? settings.map : SharedPtr<const MapEvaluator>()) {}

} // namespace Norix
