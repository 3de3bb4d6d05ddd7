#include "Tintwork/maps/SunData.h"

#include "Tintwork/EnumRegistration.h"

namespace Norix::Irrin {
namespace {

using Tintwork::Detail::NamedEnum;

const GenericEnumItem kColorModeItems[] = {{0, u"constantWhite"}, {1, u"realistic"}, {2, u"realisticTextured"}};
const NamedEnum kColorMode{u"Pellam.Irrin.Sun.ColorMode", TypeIndex::of<SunSettings::ColorMode>(), 4,
                           kColorModeItems};
const Tintwork::Detail::NamedEnumRegistration g_colorMode(&Tintwork::Detail::registerNamedEnumCallback<kColorMode>,
                                                          kColorMode.type);
const DataObjects::ObjectRegistration<Sun> g_sun;

template <class T>
T value(const GenericObject& data, const char16_t* path) {
    return data.getValue<T>(data.parseUnsafe(path));
}

} // namespace

GenericObject Sun::makeDefault() {
    GenericObject data = GenericObject::construct(getDefinition());
    data.getValueObject().makeTypeBound();
    return data;
}

SunSettings Sun::read(const GenericObject& data) {
    SunSettings s;
    s.colorMode = value<ColorMode>(data, u"colorMode");
    s.dirToSun = value<Dir>(data, u"dirToSun");
    s.dirUp = value<Dir>(data, u"dirUp");
    s.colorMultiplier = value<Rgb>(data, u"colorMultiplier");
    s.sizeMultiplier = value<float>(data, u"sizeMultiplier");
    s.turbidity = value<float>(data, u"turbidity");
    s.altitude = value<float>(data, u"altitude");
    s.legacyColor = value<bool>(data, u"legacyColor");
    return s;
}

} // namespace Norix::Irrin
