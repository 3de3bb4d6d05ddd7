/*
 * Defines the sky map as a map entity whose state is a tree of declared properties: the sky's own,
 * a nested clouds object and a contrails object inside that. SkyMapSettings carries most of the
 * same inputs; getSettings returns one and SkyMapEvaluator::create takes one, so a property
 * affects that evaluator only through a field there. The static queries need no instance.
 */
#pragma once
// The physical sky map entity: its data object (the sun inputs the host
// fills, the model, ground, horizon and clouds), the evaluator built once
// from it, and the host's queries of which model data files are installed.

#include "NorixLib/geometry/Color.h"
#include "NorixLib/geometry/Vector3.h"
#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "NorixLib/string/String.h"
#include "NorixLib/utility/Curve.h"
#include "Tintwork/Export.h"
#include "Tintwork/IMap.h"
#include "Tintwork/maps/SkyMapEvaluator.h"
#include "Tintwork/maps/SkyMapSettings.h"
#include "Tintwork/maps/SunPhotometry.h"

namespace Norix {

class TINTWORK_API SkyMap : public IMap {
public:
    using Model = SkyModel;
    using Evaluator = SkyMapEvaluator;
    using SunSampler = Norix::SunSampler;

    // Each declaration gives the key, the default and, where present, the lowest and highest
    // value. The defaults are repeated in SkyMapSettings and many keys in the tables of
    // SkyUiNotes.cpp, so a change here must be made there too.
    struct Data : DataObjects::ObjectDeclaration<Data> {
        struct Clouds : DataObjects::ObjectDeclaration<Clouds> {
            struct Contrails : DataObjects::ObjectDeclaration<Contrails> {
                DataObjects::PropertyDeclaration<bool> enable{"enable", false};
                DataObjects::PropertyDeclaration<uint32_t> numberOfPlanes{"numberOfPlanes", 5u, 0u, 100u};
                DataObjects::PropertyDeclaration<float> time{"time", 0.0f, 0.0f, 1000000.0f};
                DataObjects::PropertyDeclaration<Vector2> offset{"offset", Vector2{}};
                DataObjects::PropertyDeclaration<float> strength{"strength", 0.5f, 0.0f, 1.0f};
                DataObjects::PropertyDeclaration<float> distortionSize{"distortionSize", 0.5f, 0.0f, 1.0f};
            };
            // Not enough alone: the evaluator also wants amount or cirrusAmount above zero, or the
            // contrails enabled, before it turns the clouds on.
            DataObjects::PropertyDeclaration<bool> enable{"enable", false};
            DataObjects::PropertyDeclaration<float> amount{"amount", 0.5f, 0.0f, 1.0f};
            DataObjects::PropertyDeclaration<float> variety{"variety", 0.5f, 0.0f, 1.0f};
            DataObjects::PropertyDeclaration<uint64_t> seed{"seed", uint64_t(0)};
            DataObjects::PropertyDeclaration<float> cirrusAmount{"cirrusAmount", 0.5f, 0.0f, 1.0f};
            DataObjects::PropertyDeclaration<float> altitude{"altitude", 1000.0f, 500.0f, 5000.0f};
            DataObjects::PropertyDeclaration<float> height{"height", 500.0f, 10.0f, 1000.0f};
            DataObjects::PropertyDeclaration<Vector2> offset{"offset", Vector2{}};
            DataObjects::PropertyDeclaration<float> phase{"phase", 0.0f, 0.0f, 1.0f};
            // Takes effect only together with sun_useWhiteColor: the evaluator asks for the tint
            // when both are true.
            DataObjects::PropertyDeclaration<bool> applySunColorTint{"applySunColorTint", true};
            DataObjects::ObjectPropertyDeclaration<Contrails> contrails{"contrails"};
        };

        DataObjects::PropertyDeclaration<Dir> dirUp{"dirUp", Dir(0, 0, 1)};
        DataObjects::PropertyDeclaration<String> name{"name", String()};
        DataObjects::PropertyDeclaration<Dir> sunDirTo{"sun_dirTo", Dir(0, 0, 1)};
        DataObjects::PropertyDeclaration<Rgb> sunTotalFlux{"sun_totalFlux", Rgb{}};
        // In SkyMapEvaluator this colour goes to the clouds alone; the ground and the rawafake
        // model use sun_totalFlux.
        DataObjects::PropertyDeclaration<Rgb> sunColorMultiplier{"sun_colorMultiplier", Rgb{1, 1, 1, 0}};
        DataObjects::PropertyDeclaration<bool> sunUseWhiteColor{"sun_useWhiteColor", false};
        DataObjects::PropertyDeclaration<SkyModel> mode{"mode", SkyModel::Prg};
        DataObjects::PropertyDeclaration<float> multiplier{"multiplier", 1.0f, 0.0f, kInfinity};
        // For preetham, hosek and rawafake this is half the width of the blend, measured in the
        // cosine to up: 0.1 mixes sky and ground for cosines between -0.1 and 0.1. The prg model
        // turns it into angles instead.
        DataObjects::PropertyDeclaration<float> horizonBlur{"horizonBlur", 0.0f, 0.0f, 1.0f};
        DataObjects::PropertyDeclaration<Rgb> groundColor{"groundColor", Rgb{0.2f, 0.2f, 0.2f, 0}};
        // When false, the ground is groundColor times 20 times multiplier, with no share of the
        // sky or the sun: the default 0.2 gives 4.
        DataObjects::PropertyDeclaration<bool> skyAffectGround{"skyAffectGround", true};
        DataObjects::PropertyDeclaration<float> turbidity{"turbidity", 2.5f, 1.7f, 10.0f};
        DataObjects::PropertyDeclaration<float> prgAltitude{"prg_altitude", 0.0f, 0.0f, 15000.0f};
        // The three volume shader properties have no field in SkyMapSettings, so they do not
        // change what SkyMapEvaluator returns.
        DataObjects::PropertyDeclaration<bool> prgEnableVolumeShader{"prg_enableVolumeShader", false};
        DataObjects::PropertyDeclaration<float> prgVolumeShaderScale{"prg_volumeShaderScale", 1.0f};
        DataObjects::PropertyDeclaration<AlphaInteraction> prgVolumeShaderAlpha{"prg_volumeShaderAlpha",
                                                                                AlphaInteraction::Default};
        DataObjects::PropertyDeclaration<Rgb> rawafakeZenith{"rawafake_zenith",
                                                             Rgb{0.0627451f, 0.2313726f, 0.5176471f, 0}};
        DataObjects::PropertyDeclaration<Rgb> rawafakeHorizon{"rawafake_horizon",
                                                              Rgb{0.2862745f, 0.4509804f, 0.5450981f, 0}};
        DataObjects::PropertyDeclaration<float> rawafakeSunGlow{"rawafake_sunGlow", 1.0f, 0.0f, 1.0f};
        DataObjects::PropertyDeclaration<float> rawafakeSunSideGlow{"rawafake_sunSideGlow", 0.2f, 0.0f, 1.0f};
        DataObjects::ObjectPropertyDeclaration<Clouds> clouds{"clouds"};

    private:
        // Leaves multiplier without an upper bound. It may be declared below its use because
        // default member initialisers see the complete class.
        static constexpr float kInfinity = __builtin_huge_valf();
    };

    /// A new sky map with the declared defaults (the library must be started).
    static EntityHolder<SkyMap> makeNew();

    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

    /// The current properties.
    SkyMapSettings getSettings() const;

    /// Whether each model data file is found and exists; never throw.
    static bool isPrgSkyAvailable() noexcept;
    // Plays no part in the evaluator's fallback to hosek, which depends on the sky data only.
    static bool isPrgSunAvailable() noexcept;
    static bool areCloudsAvailable() noexcept;
    /// The largest transmittance the Prague model gives, in XYZ.
    static XYZ getMaximumTransmittance() noexcept;
    /// The sun's photometry (see SunPhotometry.h).
    static float getSunSolidAngleArea(float sizeMultiplier) { return Norix::getSunSolidAngleArea(sizeMultiplier); }
    // The Norix:: prefix is needed in these forwarders: inside the class the member's name hides
    // the free function, so an unqualified call would find the member and recurse.
    static Rgb getAverageSunLuminance(const Irrin::SunSettings& sun, int n) { return Norix::getAverageSunLuminance(sun, n); }
    static Rgb getTotalSunFlux(const Irrin::SunSettings& sun, int n) { return Norix::getTotalSunFlux(sun, n); }

private:
    OptimizedResult getEvaluatorImpl() const override;
};

} // namespace Norix
