#pragma once
// The colour correct map entity: its Data, the settings it corrects with
// (its own controls, or those of the colour correct map that "settingsMap"
// names, followed along a chain of such maps), and the evaluator of
// ColorCorrectMap.h built once from them and its own "inputMap".

#include "NorixLib/io/Path.h"
#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "NorixLib/utility/Curve.h"
#include "Tintwork/Export.h"
#include "Tintwork/IMap.h"
#include "Tintwork/maps/ColorCorrectMap.h"
#include "Tintwork/maps/MapEntity.h"

namespace Norix {

class TINTWORK_API ColorCorrectMap : public IMap {
public:
    using SettingsSource = ColorCorrectSettingsSource;
    using Evaluator = ColorCorrectMapEvaluator;
    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<ColorOrMap> inputMap{"inputMap"};
        DataObjects::PropertyDeclaration<EntityHolder<ColorCorrectMap>> settingsMap{"settingsMap"};
        DataObjects::PropertyDeclaration<ColorCorrectSettingsSource> settingsSource{
            "settingsSource", ColorCorrectSettingsSource::OwnControls};
        DataObjects::PropertyDeclaration<float> brightness{"toneMapping_brightness", 0.0f, -1.0f, 1.0f};
        DataObjects::PropertyDeclaration<float> contrast{"toneMapping_contrast", 1.0f, 0.0f, 99.0f};
        DataObjects::PropertyDeclaration<float> saturation{"toneMapping_saturation", 0.0f, -1.0f, 1.0f};
        DataObjects::PropertyDeclaration<float> hueShift{"toneMapping_hueShift", 0.0f, -180.0f, 180.0f};
        DataObjects::PropertyDeclaration<bool> invertColors{"toneMapping_invertColors", false};
        DataObjects::PropertyDeclaration<float> gamma{"toneMapping_gamma", 1.0f, 0.01f, 10.0f};
        DataObjects::PropertyDeclaration<float> temperature{"toneMapping_temperature", 6500.0f, 2000.0f, 99999.0f};
        DataObjects::PropertyDeclaration<float> greenMagentaTint{"toneMapping_greenMagentaTint", 0.0f, -1.0f, 1.0f};
        DataObjects::PropertyDeclaration<float> exposure{"linearAdjustments_exposure", 0.0f, -20.0f, 20.0f};
        DataObjects::PropertyDeclaration<ColorOrMap> tint{"linearAdjustments_tint", MapEntity::colorSlot(1, 1, 1)};
        DataObjects::PropertyDeclaration<bool> lutEnable{"lut_enable", false};
        DataObjects::PropertyDeclaration<Io::Path> lutFileName{"lut_fileName", Io::Path()};
        DataObjects::PropertyDeclaration<bool> lutConvertToLog{"lut_convertToLog", false};
        DataObjects::PropertyDeclaration<float> lutOpacity{"lut_opacity", 1.0f, 0.0f, 1.0f};
        DataObjects::PropertyDeclaration<bool> curvesEnable{"curves_enable", false};
        DataObjects::PropertyDeclaration<Curves> curvesColorCurve{"curves_colorCurve", Curves(4)};
    };

    /// A new map: no input map, a white tint, its own controls.
    static EntityHolder<ColorCorrectMap> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

    /// The settings the evaluator corrects with: those of the last map on
    /// the chain of "anotherMap" sources, which ends at a map without a
    /// settings map, and is cut before a map already on it.
    ColorCorrectSettings getSettings() const;

private:
    OptimizedResult getEvaluatorImpl() const override;
};

} // namespace Norix
