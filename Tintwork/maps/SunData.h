#pragma once
// The sun's data object ("Irrin.Sun") that the host fills, with its colour
// mode enumeration, and the plain values the photometry reads from it.

#include "NorixLib/geometry/Color.h"
#include "NorixLib/geometry/Vector3.h"
#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "Tintwork/Export.h"
#include "Tintwork/IncludeExcludeSet.h"
#include "Tintwork/maps/SkyMap.h"
#include "Tintwork/maps/SunSettings.h"

namespace Norix::Irrin {

struct Sun : DataObjects::ObjectDeclaration<Sun> {
    using ColorMode = SunSettings::ColorMode;

    DataObjects::PropertyDeclaration<ColorMode> colorMode{"colorMode", ColorMode::Realistic};
    DataObjects::PropertyDeclaration<Dir> dirToSun{"dirToSun", Dir(0, 0, 1)};
    DataObjects::PropertyDeclaration<Dir> dirUp{"dirUp", Dir(0, 0, 1)};
    DataObjects::PropertyDeclaration<Rgb> colorMultiplier{"colorMultiplier", Rgb{1, 1, 1, 0}};
    DataObjects::PropertyDeclaration<float> sizeMultiplier{"sizeMultiplier", 1.0f, 0.1f, 64.0f};
    DataObjects::PropertyDeclaration<bool> visibleDirect{"visibleDirect", true};
    DataObjects::PropertyDeclaration<bool> visibleReflect{"visibleReflect", true};
    DataObjects::PropertyDeclaration<bool> visibleRefract{"visibleRefract", true};
    DataObjects::PropertyDeclaration<bool> generatesCaustics{"generatesCaustics", true};
    DataObjects::PropertyDeclaration<float> turbidity{"turbidity", 1.89f, 1.37f, 10.0f};
    DataObjects::PropertyDeclaration<float> altitude{"altitude", 0.0f, 0.0f, 15000.0f};
    DataObjects::ObjectPropertyDeclaration<IncludeExcludeSet> excluded{"excluded"};
    DataObjects::PropertyDeclaration<bool> legacyColor{"legacyColor", false};
    DataObjects::ObjectPropertyDeclaration<SkyMap::Data::Clouds> clouds{"clouds"};
    DataObjects::PropertyDeclaration<bool> applyShadowsFromClouds{"applyShadowsFromClouds", true};
    DataObjects::PropertyDeclaration<float> unitsToMetersScale{"unitsToMetersScale", 1.0f, 0.00001f, kInfinity};

    /// A new data object with the declared defaults (the library must be started).
    TINTWORK_API static GenericObject makeDefault();
    /// The values the photometry reads.
    TINTWORK_API static SunSettings read(const GenericObject& data);

private:
    static constexpr float kInfinity = __builtin_huge_valf();
};

} // namespace Norix::Irrin
