/*
 * Registers a sky map entity with its enums and nested data, and turns its stored properties into
 * an evaluator. getSettings copies the properties into a plain SkyMapSettings, which
 * getEvaluatorImpl passes to SkyMapEvaluator::create; a refusal there becomes an exception. No sky
 * is computed here. The static queries at the end need no entity and forward to the data checks
 * and the model's constant.
 */
#include "Tintwork/maps/SkyMap.h"

#include "NorixLib/common/Exception.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "Tintwork/ClassRegistration.h"
#include "Tintwork/DeclaredData.h"
#include "Tintwork/EnumRegistration.h"
#include "Tintwork/SkyMap/PrgSkyModel.h"
#include "Tintwork/maps/SkyMapAvailability.h"

namespace Norix {
namespace {

using Tintwork::Detail::NamedEnum;

const GenericEnumItem kModelItems[] = {{0, u"preetham"}, {1, u"rawafake"}, {2, u"hosek"}, {3, u"prg"}};
const GenericEnumItem kAlphaItems[] = {{0, u"Default"}, {1, u"White"}, {2, u"Black"}};

const NamedEnum kModel{u"Pellam.SkyMap.Model", TypeIndex::of<SkyModel>(), 4, kModelItems};
const NamedEnum kAlpha{u"Pellam.AlphaInteraction", TypeIndex::of<AlphaInteraction>(), 1, kAlphaItems};

// These objects act through their constructors during static initialisation, in the order they are
// declared, so the enums are registered ahead of the data and the entity class.
const Tintwork::Detail::NamedEnumRegistration g_model(&Tintwork::Detail::registerNamedEnumCallback<kModel>,
                                                      kModel.type);
const Tintwork::Detail::NamedEnumRegistration g_alpha(&Tintwork::Detail::registerNamedEnumCallback<kAlpha>,
                                                      kAlpha.type);
// Registered from the inside out: contrails belong to the clouds, and the clouds to the map's
// data.
const DataObjects::ObjectRegistration<SkyMap::Data::Clouds::Contrails> g_contrails;
const DataObjects::ObjectRegistration<SkyMap::Data::Clouds> g_clouds;
const DataObjects::ObjectRegistration<SkyMap::Data> g_data;

const StringView g_className = Tintwork::registerEntityClass<SkyMap>(&SkyMap::makeNew);

using DeclaredData::read;

} // namespace

EntityHolder<SkyMap> SkyMap::makeNew() { return Entity::create<SkyMap>(&DeclaredData::makeData<SkyMap::Data>); }

StringView SkyMap::getClassName() const { return g_className; }

EntityHolder<Entity> SkyMap::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

// Takes a snapshot, so numbers edited later do not reach settings already returned. Property names
// are plain strings, and dots lead into nested objects, as in clouds.contrails.time; the compiler
// will not notice a name that no longer matches the declaration.
SkyMapSettings SkyMap::getSettings() const {
    const GenericObject& data = *getData();
    SkyMapSettings s;
    s.dirUp = read<Dir>(data, u"dirUp");
    s.sunDirTo = read<Dir>(data, u"sun_dirTo");
    s.sunTotalFlux = read<Rgb>(data, u"sun_totalFlux");
    s.sunColorMultiplier = read<Rgb>(data, u"sun_colorMultiplier");
    s.sunUseWhiteColor = read<bool>(data, u"sun_useWhiteColor");
    s.mode = read<SkyModel>(data, u"mode");
    s.multiplier = read<float>(data, u"multiplier");
    s.horizonBlur = read<float>(data, u"horizonBlur");
    s.groundColor = read<Rgb>(data, u"groundColor");
    s.skyAffectGround = read<bool>(data, u"skyAffectGround");
    s.turbidity = read<float>(data, u"turbidity");
    s.prgAltitude = read<float>(data, u"prg_altitude");
    s.rawafakeZenith = read<Rgb>(data, u"rawafake_zenith");
    s.rawafakeHorizon = read<Rgb>(data, u"rawafake_horizon");
    s.rawafakeSunGlow = read<float>(data, u"rawafake_sunGlow");
    s.rawafakeSunSideGlow = read<float>(data, u"rawafake_sunSideGlow");
    // A reference, as is t below, so the values land inside s; a copy would be lost on return.
    SkyCloudsSettings& c = s.clouds;
    c.enable = read<bool>(data, u"clouds.enable");
    c.amount = read<float>(data, u"clouds.amount");
    c.variety = read<float>(data, u"clouds.variety");
    c.seed = read<uint64_t>(data, u"clouds.seed");
    c.cirrusAmount = read<float>(data, u"clouds.cirrusAmount");
    c.altitude = read<float>(data, u"clouds.altitude");
    c.height = read<float>(data, u"clouds.height");
    c.offset = read<Vector2>(data, u"clouds.offset");
    c.phase = read<float>(data, u"clouds.phase");
    c.applySunColorTint = read<bool>(data, u"clouds.applySunColorTint");
    SkyContrailsSettings& t = c.contrails;
    t.enable = read<bool>(data, u"clouds.contrails.enable");
    t.numberOfPlanes = read<uint32_t>(data, u"clouds.contrails.numberOfPlanes");
    t.time = read<float>(data, u"clouds.contrails.time");
    t.offset = read<Vector2>(data, u"clouds.contrails.offset");
    t.strength = read<float>(data, u"clouds.contrails.strength");
    t.distortionSize = read<float>(data, u"clouds.contrails.distortionSize");
    return s;
}

IMap::OptimizedResult SkyMap::getEvaluatorImpl() const {
    auto made = SkyMapEvaluator::create(getSettings());
    // The error has to be tested before value() is used. Its text is moved into the exception, so
    // the caller sees why the settings were refused.
    if (!made.hasValue()) {
        throw Exception(std::move(made.error()));
    }
    return OptimizedResult{SharedPtr<const IMapEvaluator>(made.value()), {}};
}

// These three let a caller ask whether the data for a feature is present before choosing it; the
// answer does not depend on any map's settings.
bool SkyMap::isPrgSkyAvailable() noexcept { return isPrgSkyDataAvailable(); }
bool SkyMap::isPrgSunAvailable() noexcept { return isPrgSunDataAvailable(); }
bool SkyMap::areCloudsAvailable() noexcept { return isCloudsDataAvailable(); }
// A fixed constant of the model, the same whichever sky model a map has selected.
XYZ SkyMap::getMaximumTransmittance() noexcept { return PrgSkyModel::kMaximumTransmittance; }

} // namespace Norix
