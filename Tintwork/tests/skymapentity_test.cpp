// The sky map entity: its registered name and enumerations, the declared
// defaults it hands to the evaluator, nested clouds properties, the refusal
// of a stored mode outside the models, and the exported queries.

#include <gtest/gtest.h>

#include "LibraryEnvironment.h"
#include "NorixLib/model/EntityDatabase.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"
#include "Tintwork/maps/SkyMap.h"
#include "Tintwork/maps/SunData.h"

namespace {

using namespace Norix;

template <class T>
void write(SkyMap& map, const char16_t* path, const T& value) {
    GenericObject& data = *map.getData();
    data.setValue<T>(value, data.parseUnsafe(path));
}

TEST(TintworkSkyMapEntity, DefaultsAndRegisteredEnumerations) {
    const EntityHolder<SkyMap> map = SkyMap::makeNew();
    EXPECT_STREQ(String(map->getClassName()).toUtf8('?').text(), "Pellam.SkyMap");
    EXPECT_TRUE(EntityDatabase::getEntityClassInfo(u"Pellam.SkyMap").hasValue());
    const SkyMapSettings s = map->getSettings();
    const SkyMapSettings declared;
    EXPECT_EQ(s.mode, SkyModel::Prg);
    EXPECT_EQ(s.dirUp, declared.dirUp);
    EXPECT_EQ(s.sunColorMultiplier, declared.sunColorMultiplier);
    EXPECT_EQ(s.groundColor, declared.groundColor);
    EXPECT_EQ(s.turbidity, 2.5f);
    EXPECT_EQ(s.rawafakeZenith, declared.rawafakeZenith);
    EXPECT_EQ(s.rawafakeSunSideGlow, 0.2f);
    EXPECT_TRUE(s.skyAffectGround);
    EXPECT_FALSE(s.clouds.enable);
    EXPECT_EQ(s.clouds.altitude, 1000.0f);
    EXPECT_EQ(s.clouds.height, 500.0f);
    EXPECT_TRUE(s.clouds.applySunColorTint);
    EXPECT_EQ(s.clouds.contrails.numberOfPlanes, 5u);
    EXPECT_EQ(s.clouds.contrails.strength, 0.5f);

    for (const auto& [type, name] : {std::pair{TypeIndex::of<SkyModel>(), "Pellam.SkyMap.Model"},
                                     std::pair{TypeIndex::of<AlphaInteraction>(), "Pellam.AlphaInteraction"}}) {
        const SharedPtr<DataObjects::TypeDefinition> definition = DataObjects::TypeDatabase::lookupNativeTypeDefinition(type);
        ASSERT_TRUE(definition) << name;
        EXPECT_STREQ(definition->getName().toUtf8('?').text(), name);
    }
}

TEST(TintworkSkyMapEntity, SettingsReachTheEvaluator) {
    const EntityHolder<SkyMap> map = SkyMap::makeNew();
    write(*map, u"mode", SkyModel::Rawafake);
    write(*map, u"skyAffectGround", false);
    write(*map, u"multiplier", 2.0f);
    write(*map, u"clouds.enable", true);
    write(*map, u"clouds.contrails.enable", true);
    write(*map, u"clouds.contrails.numberOfPlanes", 7u);
    EXPECT_EQ(map->getSettings().clouds.contrails.numberOfPlanes, 7u);
    const IMap::OptimizedResult built = map->getEvaluator();
    ASSERT_TRUE(built.evaluator);
    const auto& sky = static_cast<const SkyMapEvaluator&>(*built.evaluator);
    EXPECT_EQ(sky.state().model, SkyModel::Rawafake);
    EXPECT_EQ(sky.state().ground, (Rgb{8, 8, 8, 0}));
    EXPECT_TRUE(sky.state().cloudsOn);
    EXPECT_FALSE(built.constant.hasValue());
}

TEST(TintworkSkyMapEntity, RefusesAStoredModeOutsideTheModels) {
    const EntityHolder<SkyMap> map = SkyMap::makeNew();
    write(*map, u"mode", SkyModel(9));
    EXPECT_THROW(map->getEvaluator(), Exception);
}

TEST(TintworkSkyMapEntity, ExportedQueries) {
    EXPECT_EQ(SkyMap::getMaximumTransmittance(), (XYZ{1.0058254f, 1.0f, 1.015046f, 0.0f}));
    // The answers depend on what is installed; they never throw.
    (void)SkyMap::isPrgSkyAvailable();
    (void)SkyMap::isPrgSunAvailable();
    (void)SkyMap::areCloudsAvailable();
}

} // namespace

namespace {

TEST(TintworkSunData, DefaultsReachTheSettings) {
    GenericObject data = Irrin::Sun::makeDefault();
    Irrin::SunSettings s = Irrin::Sun::read(data);
    EXPECT_EQ(s.colorMode, Irrin::SunSettings::ColorMode::Realistic);
    EXPECT_EQ(s.turbidity, 1.89f);
    EXPECT_EQ(s.sizeMultiplier, 1.0f);
    data.setValue<float>(4.0f, data.parseUnsafe(u"sizeMultiplier"));
    data.setValue<Irrin::SunSettings::ColorMode>(Irrin::SunSettings::ColorMode::ConstantWhite, data.parseUnsafe(u"colorMode"));
    s = Irrin::Sun::read(data);
    EXPECT_EQ(s.sizeMultiplier, 4.0f);
    EXPECT_EQ(s.colorMode, Irrin::SunSettings::ColorMode::ConstantWhite);
    EXPECT_FALSE(data.getValue<bool>(data.parseUnsafe(u"clouds.enable")));
    EXPECT_EQ(data.getValue<IncludeExcludeSet::Mode>(data.parseUnsafe(u"excluded.mode")),
              IncludeExcludeSet::Mode::ExcludeSet);
    const SharedPtr<DataObjects::TypeDefinition> mode =
        DataObjects::TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<Irrin::SunSettings::ColorMode>());
    ASSERT_TRUE(mode);
    EXPECT_STREQ(mode->getName().toUtf8('?').text(), "Pellam.Irrin.Sun.ColorMode");
}

} // namespace
