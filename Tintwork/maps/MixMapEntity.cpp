/*
 * Makes the mix map available as an entity: static objects register its mode enum, data type,
 * property notes and class, and getEvaluatorImpl() turns an instance's properties into an
 * evaluator. Properties are looked up by name, so the strings in the notes and in the reads must
 * match those of the data type. The blending itself is left to MixMapEvaluator.
 */
#include "Tintwork/maps/MixMapEntity.h"

#include "Tintwork/ClassRegistration.h"
#include "Tintwork/EnumRegistration.h"
#include "Tintwork/maps/UiConditions.h"

namespace Norix {
namespace {

using Tintwork::Detail::NamedEnum;

// The numbers must equal the MixMode values, since they select the blend, and the names should
// agree with mixModeName().
const GenericEnumItem kModeItems[] = {
    {0, u"add"},          {1, u"subtract"},      {2, u"multiply"},    {3, u"divide"},      {4, u"minimum"},
    {5, u"maximum"},      {6, u"mix"},           {7, u"gamma"},       {8, u"difference"},  {9, u"screen"},
    {10, u"overlay"},     {11, u"color_dodge"},  {12, u"color_burn"}, {13, u"linear_burn"}, {14, u"linear_light"},
    {15, u"soft_light"},  {16, u"hard_light"},   {17, u"vivid_light"}, {18, u"pin_light"}, {19, u"hard_mix"},
    {20, u"exclusion"},
};
// Catches a missing or extra item only; a wrong order or a misspelt name still compiles.
static_assert(std::size(kModeItems) == kMixModeCount);
const NamedEnum kMode{u"Pellam.MixMap.Mode", TypeIndex::of<MixMode>(), 4, kModeItems};
// Reads kMode.type, so it has to stay below kMode: objects in one source file are initialized in
// order of definition.
const Tintwork::Detail::NamedEnumRegistration g_mode(&Tintwork::Detail::registerNamedEnumCallback<kMode>, kMode.type);
const DataObjects::ObjectRegistration<MixMap::Data> g_data;

// The mix amount is edited as one number; the curve positions while the curve is on.
bool curveEnabled(const GenericObject& data) { return MapEntity::read<bool>(data, u"mixingCurve_enable"); }
using MapEntity::noteEnabledIf;
using MapEntity::noteUiFlags;
// The curve positions are read even while the curve is off, but the evaluator then ignores them.
constexpr Tintwork::PropertyNote kNotes[] = {
    {u"uvwChannel", &MapEntity::noteVisibleIfEmpty},
    {u"mixMap", &MapEntity::noteColorMode<UiColorMode::MonoSpinner>},
    {u"topMultiplier", &noteUiFlags<1>},
    {u"topContrast", &noteUiFlags<1>},
    {u"bottomMultiplier", &noteUiFlags<1>},
    {u"bottomContrast", &noteUiFlags<1>},
    {u"mixingCurve_topSaturationPosition", &noteEnabledIf<&curveEnabled>},
    {u"mixingCurve_bottomSaturationPosition", &noteEnabledIf<&curveEnabled>},
};
const Tintwork::PropertyNotes<MixMap::Data> g_notes(kNotes);
// Registers the class and also keeps the name that getClassName() returns.
const StringView g_className = Tintwork::registerEntityClass<MixMap>(&MixMap::makeNew);

} // namespace

EntityHolder<MixMap> MixMap::makeNew() {
    return Entity::create<MixMap>(&MapEntity::makeData<Data>);
}

StringView MixMap::getClassName() const { return g_className; }

// Takes nothing from this object, so the new entity does not inherit its property values.
EntityHolder<Entity> MixMap::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

IMap::OptimizedResult MixMap::getEvaluatorImpl() const {
    const GenericObject& data = *getData();
    using MapEntity::read;
    MixMapSettings settings;
    settings.uvwChannel = read<int32_t>(data, u"uvwChannel");
    // Resolved before the evaluator is built, because evalBump() passes the channel on unchanged.
    if (settings.uvwChannel == -1) {
        settings.uvwChannel = deduceUvChannelFromGraph();
    }
    settings.mode = read<MixMode>(data, u"mode");
    settings.mixInSRgb = read<bool>(data, u"mixInSRgb");
    settings.topMultiplier = read<float>(data, u"topMultiplier");
    settings.topContrast = read<float>(data, u"topContrast");
    settings.bottomMultiplier = read<float>(data, u"bottomMultiplier");
    settings.bottomContrast = read<float>(data, u"bottomContrast");
    settings.mixingCurveEnable = read<bool>(data, u"mixingCurve_enable");
    settings.mixingCurveTopSaturationPosition = read<float>(data, u"mixingCurve_topSaturationPosition");
    settings.mixingCurveBottomSaturationPosition = read<float>(data, u"mixingCurve_bottomSaturationPosition");
    ColorOrMapEvaluator mix = MapEntity::readSlot(data, u"mixMap");
    ColorOrMapEvaluator top = MapEntity::readSlot(data, u"topMap");
    ColorOrMapEvaluator bottom = MapEntity::readSlot(data, u"bottomMap");
    // create() checks the mode's range, so the refusal of an unknown value comes out through this
    // call.
    return MapEntity::builtOrRefused(MixMapEvaluator::create(settings, std::move(mix), std::move(top), std::move(bottom)));
}

} // namespace Norix
