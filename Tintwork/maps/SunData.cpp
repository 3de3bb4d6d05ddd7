/*
 * Registers the sun's data object and its colour mode enumeration when the library loads, then
 * converts between that object and plain values. A host fills an object from makeDefault, and read
 * copies the properties SunSettings holds.
 */
#include "Tintwork/maps/SunData.h"

#include "Tintwork/DeclaredData.h"
#include "Tintwork/EnumRegistration.h"

namespace Norix::Irrin {
namespace {

using Tintwork::Detail::NamedEnum;

// The numbers equal the enumerators of SunSettings::ColorMode, so both have to change together.
const GenericEnumItem kColorModeItems[] = {{0, u"constantWhite"}, {1, u"realistic"}, {2, u"realisticTextured"}};
const NamedEnum kColorMode{u"Pellam.Irrin.Sun.ColorMode", TypeIndex::of<SunSettings::ColorMode>(), 4,
                           kColorModeItems};
const Tintwork::Detail::NamedEnumRegistration g_colorMode(&Tintwork::Detail::registerNamedEnumCallback<kColorMode>,
                                                          kColorMode.type);
const DataObjects::ObjectRegistration<Sun> g_sun;

} // namespace

GenericObject Sun::makeDefault() { return DeclaredData::makeValue<Sun>(); }

SunSettings Sun::read(const GenericObject& data) {
    // Visibility, caustics, exclusion, cloud and unit scale properties are not copied, so code
    // working from SunSettings cannot depend on them.
    SunSettings s;
    s.colorMode = DeclaredData::read<ColorMode>(data, u"colorMode");
    s.dirToSun = DeclaredData::read<Dir>(data, u"dirToSun");
    s.dirUp = DeclaredData::read<Dir>(data, u"dirUp");
    s.colorMultiplier = DeclaredData::read<Rgb>(data, u"colorMultiplier");
    s.sizeMultiplier = DeclaredData::read<float>(data, u"sizeMultiplier");
    s.turbidity = DeclaredData::read<float>(data, u"turbidity");
    s.altitude = DeclaredData::read<float>(data, u"altitude");
    s.legacyColor = DeclaredData::read<bool>(data, u"legacyColor");
    return s;
}

} // namespace Norix::Irrin
