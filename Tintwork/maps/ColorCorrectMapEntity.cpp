/*
 * Registers the colour correct map with its enum and data during static initialisation, states
 * under which conditions its properties are enabled, and gathers the settings for the evaluator.
 * getSettings first finds the map whose controls count, then readOwnControls reads that map's data
 * in one go. Property names are string keys shared by Data, the notes table and the reads, so a
 * rename has to reach all three.
 */
#include "Tintwork/maps/ColorCorrectMapEntity.h"

#include <algorithm>

#include "NorixLib/base/Stack.h"
#include "Tintwork/ClassRegistration.h"
#include "Tintwork/EnumRegistration.h"
#include "Tintwork/maps/UiConditions.h"

namespace Norix {
namespace {

using MapEntity::read;
using Tintwork::Detail::NamedEnum;

const GenericEnumItem kSourceItems[] = {{0, u"ownControls"}, {1, u"anotherMap"}};
const NamedEnum kSource{u"Pellam.ColorCorrectMap.SettingsSource", TypeIndex::of<ColorCorrectSettingsSource>(), 4,
                        kSourceItems};
const Tintwork::Detail::NamedEnumRegistration g_source(&Tintwork::Detail::registerNamedEnumCallback<kSource>,
                                                       kSource.type);
const MapEntity::EntityReferenceRegistration<ColorCorrectMap> g_reference;
const DataObjects::ObjectRegistration<ColorCorrectMap::Data> g_data;
const StringView g_className = Tintwork::registerEntityClass<ColorCorrectMap>(&ColorCorrectMap::makeNew);

// Tests for its own value and is not the negation of anotherMap: a stored value other than 0 and 1
// makes both false.
bool ownControls(const GenericObject& data) {
    return read<ColorCorrectSettingsSource>(data, u"settingsSource") == ColorCorrectSettingsSource::OwnControls;
}
bool anotherMap(const GenericObject& data) {
    return read<ColorCorrectSettingsSource>(data, u"settingsSource") == ColorCorrectSettingsSource::AnotherMap;
}
bool lutEnabled(const GenericObject& data) { return read<bool>(data, u"lut_enable"); }
// The curve takes part only when this map's own controls are used and the curves are switched on,
// so both are tested.
bool ownCurves(const GenericObject& data) { return ownControls(data) && read<bool>(data, u"curves_enable"); }

using MapEntity::noteEnabledIf;
// inputMap and settingsSource have no entry because they are read whichever source is chosen. The
// conditions do not affect evaluation: readOwnControls reads every control, enabled or not.
constexpr Tintwork::PropertyNote kNotes[] = {
    {u"settingsMap", &noteEnabledIf<&anotherMap>},
    {u"toneMapping_brightness", &noteEnabledIf<&ownControls>},
    {u"toneMapping_contrast", &noteEnabledIf<&ownControls>},
    {u"toneMapping_saturation", &noteEnabledIf<&ownControls>},
    {u"toneMapping_hueShift", &noteEnabledIf<&ownControls>},
    {u"toneMapping_invertColors", &noteEnabledIf<&ownControls>},
    {u"toneMapping_gamma", &noteEnabledIf<&ownControls>},
    {u"toneMapping_temperature", &noteEnabledIf<&ownControls>},
    {u"toneMapping_greenMagentaTint", &noteEnabledIf<&ownControls>},
    {u"linearAdjustments_exposure", &noteEnabledIf<&ownControls>},
    {u"linearAdjustments_tint", &noteEnabledIf<&ownControls>},
    {u"lut_enable", &noteEnabledIf<&ownControls>},
    {u"lut_fileName", &noteEnabledIf<&lutEnabled>},
    {u"lut_convertToLog", &noteEnabledIf<&lutEnabled>},
    {u"lut_opacity", &noteEnabledIf<&lutEnabled>},
    {u"curves_enable", &noteEnabledIf<&ownControls>},
    {u"curves_colorCurve", &noteEnabledIf<&ownCurves>},
};
const Tintwork::PropertyNotes<ColorCorrectMap::Data> g_notes(kNotes);

// Values are passed on as stored, without clamping; their ranges are declared in Data. The LUT and
// curve properties are read even when switched off, and the two enable flags travel along so that
// the evaluator can decide.
ColorCorrectSettings readOwnControls(const GenericObject& data) {
    ColorCorrectSettings s;
    s.brightness = read<float>(data, u"toneMapping_brightness");
    s.contrast = read<float>(data, u"toneMapping_contrast");
    s.saturation = read<float>(data, u"toneMapping_saturation");
    s.hueShift = read<float>(data, u"toneMapping_hueShift");
    s.invertColors = read<bool>(data, u"toneMapping_invertColors");
    s.gamma = read<float>(data, u"toneMapping_gamma");
    s.temperature = read<float>(data, u"toneMapping_temperature");
    s.greenMagentaTint = read<float>(data, u"toneMapping_greenMagentaTint");
    s.exposure = read<float>(data, u"linearAdjustments_exposure");
    // Only the tint's colour: a map connected to it is not evaluated.
    s.tint = MapEntity::readColorOrMap(data, u"linearAdjustments_tint").color;
    s.lutEnable = read<bool>(data, u"lut_enable");
    s.lutFileName = read<Io::Path>(data, u"lut_fileName");
    s.lutConvertToLog = read<bool>(data, u"lut_convertToLog");
    s.lutOpacity = read<float>(data, u"lut_opacity");
    s.curvesEnable = read<bool>(data, u"curves_enable");
    s.curves = read<Curves>(data, u"curves_colorCurve");
    return s;
}

} // namespace

// The defaults declared in Data already make a complete new map, so nothing is written after
// creation.
EntityHolder<ColorCorrectMap> ColorCorrectMap::makeNew() {
    return Entity::create<ColorCorrectMap>(&MapEntity::makeData<Data>);
}

StringView ColorCorrectMap::getClassName() const { return g_className; }

EntityHolder<Entity> ColorCorrectMap::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

ColorCorrectSettings ColorCorrectMap::getSettings() const {
    // Holds the maps visited so far, this one included, so that a loop of references can be
    // recognised. Each round adds a map not yet on it, which is why the walk ends.
    Stack<const ColorCorrectMap*> chain;
    chain.add(this);
    const ColorCorrectMap* current = this;
    for (;;) {
        const GenericObject& data = *current->getData();
        const auto source = read<ColorCorrectSettingsSource>(data, u"settingsSource");
        // Only "anotherMap" follows the settings map; any other stored value
        // reads this map's own controls.
        if (source != ColorCorrectSettingsSource::AnotherMap)
            break;
        // A plain pointer that owns nothing: the data it was read from has to keep the settings
        // map alive while the walk goes on.
        const ColorCorrectMap* next = read<EntityHolder<ColorCorrectMap>>(data, u"settingsMap").get();
        // If A follows B and B follows A, the walk stops at B and uses B's own controls, although
        // B asks for another map. A map that names itself, or names none, uses its own in the same
        // way.
        if (next == nullptr || std::find(chain.begin(), chain.end(), next) != chain.end())
            break;
        current = next;
        chain.add(current);
    }
    return readOwnControls(*current->getData());
}

IMap::OptimizedResult ColorCorrectMap::getEvaluatorImpl() const {
    OptimizedResult result;
    // The input comes from this map even when the settings do not: if A follows B, A's input is
    // corrected with B's controls and B's input map plays no part.
    result.evaluator =
        makeSharedPtr<ColorCorrectMapEvaluator>(MapEntity::readSlot(*getData(), u"inputMap"), getSettings());
    return result;
}

} // namespace Norix
