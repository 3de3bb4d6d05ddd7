#pragma once
// A colour-or-map input of a map (a stop colour, a low/mid/high colour, a
// source): a constant colour with a switch and an optional connected map.
// The settings are what the map's data object holds; the evaluator is what
// the map's evaluator keeps: the constant colour (r, g, b, 1), the constant
// (mean of r, g, b; 1) and, when the switch is on and a map is connected,
// that map's evaluator, to which every query goes.

#include "NorixLib/geometry/Color.h"
#include "Tintwork/maps/MapEvaluator.h"

namespace Norix {

/// "color", "mapOn" and the connected map's evaluator (null without a map).
/// The default is black with the switch on and no map.
struct ColorOrMapSettings {
    Rgb color;
    bool mapOn = true;
    SharedPtr<const MapEvaluator> map;
};

class TINTWORK_API ColorOrMapEvaluator {
public:
    ColorOrMapEvaluator() = default;
    explicit ColorOrMapEvaluator(const ColorOrMapSettings& settings);

    bool hasMap() const { return bool(m_map); }
    const SharedPtr<const MapEvaluator>& map() const { return m_map; }
    const RgbAlpha& constantColor() const { return m_color; }
    const MonoAlpha& constantMono() const { return m_mono; }

    RgbAlpha evalColor(const IShadeContext& context, MapCache* cache) const {
        return m_map ? m_map->evalColor(context, cache) : m_color;
    }
    MonoAlpha evalMono(const IShadeContext& context, MapCache* cache) const {
        return m_map ? m_map->evalMono(context, cache) : m_mono;
    }
    Dir evalBump(const IShadeContext& context, MapCache* cache) const {
        return m_map ? m_map->evalBump(context, cache) : Dir();
    }
    NormalFilteringData evalSlopeMoments(const IShadeContext& context, MapCache* cache) const {
        return m_map ? m_map->evalSlopeMoments(context, cache) : NormalFilteringData{};
    }

private:
    RgbAlpha m_color{0.0f, 0.0f, 0.0f, 1.0f};
    MonoAlpha m_mono{0.0f, 1.0f};
    SharedPtr<const MapEvaluator> m_map;
};

} // namespace Norix
