// The user-interface entries of the sky map's, the clouds', the contrails'
// and the sun's settings: settings the host fills are hidden, the model's
// own settings enabled only under their model, the clouds' only while the
// clouds are on, and lengths in metres (never rescaled with the scene unit).

#include "NorixLib/model/dataObjects/types/Quantity.h"
#include "Tintwork/DeclaredData.h"
#include "Tintwork/UiMetadata.h"
#include "Tintwork/maps/SkyMap.h"
#include "Tintwork/maps/SunData.h"
#include "Tintwork/maps/UiConditions.h"

namespace Norix {
namespace {

using MapEntity::noteEnabledIf;
using UiNotes::visibleIfEmpty;

// Reads the mode chosen in the data, not the model the evaluator ends up with: a prg sky that
// falls back to hosek still counts as prg here.
SkyModel modelOf(const GenericObject& data) { return DeclaredData::read<SkyModel>(data, u"mode"); }
bool notRawafake(const GenericObject& data) { return modelOf(data) != SkyModel::Rawafake; }
bool isPrg(const GenericObject& data) { return modelOf(data) == SkyModel::Prg; }
bool isRawafake(const GenericObject& data) { return modelOf(data) == SkyModel::Rawafake; }
// Reads "enable" from whichever object it is handed; it is used only in the clouds' table, where
// that is the clouds' own switch.
bool cloudsOn(const GenericObject& data) { return DeclaredData::read<bool>(data, u"enable"); }

void metres(DataObjects::PropertyDefinition& property) {
    property.getMutableUserData().setEntry(String(kQuantityKey), Quantity(LengthUnit(LengthUnit::Kind::Meters)));
}
// The predicate is a template argument so that each condition yields a plain function, whose
// address fits in a constexpr table just like visibleIfEmpty.
template <bool (*Predicate)(const GenericObject&)>
void metresEnabledIf(DataObjects::PropertyDefinition& property) {
    metres(property);
    noteEnabledIf<Predicate>(property);
}

// The keys must match the strings declared in SkyMap::Data, not the member names: sunDirTo is
// listed as "sun_dirTo". Properties without a row, such as "mode" and "multiplier", get no note
// from this table.
constexpr Tintwork::PropertyNote kSkyNotes[] = {
    {u"dirUp", &visibleIfEmpty},
    {u"name", &visibleIfEmpty},
    {u"sun_dirTo", &visibleIfEmpty},
    {u"sun_totalFlux", &visibleIfEmpty},
    {u"sun_colorMultiplier", &visibleIfEmpty},
    {u"sun_useWhiteColor", &visibleIfEmpty},
    {u"turbidity", &noteEnabledIf<&notRawafake>},
    {u"prg_altitude", &metresEnabledIf<&isPrg>},
    {u"prg_enableVolumeShader", &noteEnabledIf<&isPrg>},
    {u"prg_volumeShaderScale", &noteEnabledIf<&isPrg>},
    {u"rawafake_zenith", &noteEnabledIf<&isRawafake>},
    {u"rawafake_horizon", &noteEnabledIf<&isRawafake>},
    {u"rawafake_sunGlow", &noteEnabledIf<&isRawafake>},
    {u"rawafake_sunSideGlow", &noteEnabledIf<&isRawafake>},
};
// Nothing refers to this object by name; its constructor, run during static initialisation, is
// what receives the table.
const Tintwork::PropertyNotes<SkyMap::Data> g_skyNotes(kSkyNotes);

// "enable" has no row because it is the switch the listed entries depend on.
constexpr Tintwork::PropertyNote kCloudsNotes[] = {
    {u"amount", &noteEnabledIf<&cloudsOn>},       {u"variety", &noteEnabledIf<&cloudsOn>},
    {u"seed", &noteEnabledIf<&cloudsOn>},         {u"cirrusAmount", &noteEnabledIf<&cloudsOn>},
    {u"altitude", &metresEnabledIf<&cloudsOn>},   {u"height", &metresEnabledIf<&cloudsOn>},
    {u"offset", &metresEnabledIf<&cloudsOn>},     {u"phase", &noteEnabledIf<&cloudsOn>},
    {u"contrails", &noteEnabledIf<&cloudsOn>},
};
const Tintwork::PropertyNotes<SkyMap::Data::Clouds> g_cloudsNotes(kCloudsNotes);

// The offset is marked as metres without a condition, unlike the clouds' offset, which also
// depends on the clouds being enabled.
constexpr Tintwork::PropertyNote kContrailsNotes[] = {{u"time", &UiNotes::uiFlags<1>}, {u"offset", &metres}};
const Tintwork::PropertyNotes<SkyMap::Data::Clouds::Contrails> g_contrailsNotes(kContrailsNotes);

// These keys belong to the sun's own data object, so "dirUp" here is separate from the sky's
// property of that name.
constexpr Tintwork::PropertyNote kSunNotes[] = {
    {u"dirToSun", &visibleIfEmpty}, {u"dirUp", &visibleIfEmpty},
    {u"excluded", &visibleIfEmpty}, {u"clouds", &visibleIfEmpty},
    {u"unitsToMetersScale", &visibleIfEmpty},
};
const Tintwork::PropertyNotes<Irrin::Sun> g_sunNotes(kSunNotes);

} // namespace
} // namespace Norix
