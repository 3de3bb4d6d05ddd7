// The sky map entity: its registered name and enumerations, the declared
// defaults it hands to the evaluator, nested clouds properties, the refusal
// of a stored mode outside the models, and the exported queries.

#include <gtest/gtest.h>

#include "LibraryEnvironment.h"
#include "NorixLib/model/EntityDatabase.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"
#include "Tintwork/PropertyMetadata.h"
#include "Tintwork/UiMetadata.h"
#include "Tintwork/maps/SkyMap.h"
#include "Tintwork/maps/SunData.h"

namespace {

using namespace Norix;

// T is deduced from the argument, so a literal's suffix decides the stored type: 7u writes an
// unsigned value and 2.0f a float. Dots in the path lead into nested objects, as in
// clouds.contrails.enable.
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
    // A plain settings struct gives the reference values, so the defaults declared by the entity
    // and those of the struct cannot drift apart unnoticed in the compared fields.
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
        // The definition is dereferenced on the next line, so an enumeration that was not
        // registered must end the test here.
        ASSERT_TRUE(definition) << name;
        EXPECT_STREQ(definition->getName().toUtf8('?').text(), name);
    }
}

TEST(TintworkSkyMapEntity, SettingsReachTheEvaluator) {
    const EntityHolder<SkyMap> map = SkyMap::makeNew();
    write(*map, u"mode", SkyModel::Rawafake);
    // With this off, the ground is the fixed colour times the multiplier and can be compared
    // exactly: 4 × 2 = 8 in each channel.
    write(*map, u"skyAffectGround", false);
    write(*map, u"multiplier", 2.0f);
    write(*map, u"clouds.enable", true);
    write(*map, u"clouds.contrails.enable", true);
    write(*map, u"clouds.contrails.numberOfPlanes", 7u);
    // Reading the nested value back first separates a property that was not stored from one that
    // did not reach the evaluator.
    EXPECT_EQ(map->getSettings().clouds.contrails.numberOfPlanes, 7u);
    const IMap::OptimizedResult built = map->getEvaluator();
    ASSERT_TRUE(built.evaluator);
    // The cast has no run-time check; it relies on the entity building a SkyMapEvaluator.
    const auto& sky = static_cast<const SkyMapEvaluator&>(*built.evaluator);
    EXPECT_EQ(sky.state().model, SkyModel::Rawafake);
    EXPECT_EQ(sky.state().ground, (Rgb{8, 8, 8, 0}));
    EXPECT_TRUE(sky.state().cloudsOn);
    // The result must not be offered as a single constant colour, since the sky depends on the
    // direction.
    EXPECT_FALSE(built.constant.hasValue());
}

TEST(TintworkSkyMapEntity, AStoredModeOutsideTheModelsStopsTheBuild) {
    const EntityHolder<SkyMap> map = SkyMap::makeNew();
    // Storing the bad mode succeeds; the refusal comes only when the evaluator is built.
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

TEST(TintworkSkyMapEntity, UiEntries) {
    using DataObjects::ObjectDefinition;
    // The return type is written out so that the lambda returns a reference instead of a copy. The
    // looked-up property is dereferenced directly, so key must name one that exists.
    const auto entries = [](const SharedPtr<ObjectDefinition>& type, const char16_t* key) -> const DataObjects::UserData& {
        return type->getLayout().lookupProperty(key)->getUserData();
    };
    // An entry without a predicate means hidden at all times. A property with no entry at all
    // counts as visible, which is what the check on mode below expects.
    const auto hidden = [&](const SharedPtr<ObjectDefinition>& type, const char16_t* key) {
        const UiVisibleIf* visible = entries(type, key).getEntry<UiVisibleIf>(kUiVisibleIfKey);
        return visible != nullptr && !visible->predicate;
    };
    const auto metres = [&](const SharedPtr<ObjectDefinition>& type, const char16_t* key) {
        const Quantity* q = getQuantity(*type->getLayout().lookupProperty(key));
        // The unit type is tested before get reads it, so a quantity of another type gives false
        // instead of a wrong access.
        return q != nullptr && q->is<LengthUnit>() && q->get<LengthUnit>().kind == LengthUnit::Kind::Meters;
    };
    const SharedPtr<ObjectDefinition> sky = SkyMap::Data::getDefinition();
    const SharedPtr<ObjectDefinition> clouds = SkyMap::Data::Clouds::getDefinition();
    const SharedPtr<ObjectDefinition> contrails = SkyMap::Data::Clouds::Contrails::getDefinition();
    const SharedPtr<ObjectDefinition> sun = Irrin::Sun::getDefinition();
    for (const char16_t* key : {u"dirUp", u"name", u"sun_dirTo", u"sun_totalFlux", u"sun_colorMultiplier",
                                u"sun_useWhiteColor"}) {
        EXPECT_TRUE(hidden(sky, key)) << String(key).toUtf8('?').text();
    }
    for (const char16_t* key : {u"dirToSun", u"dirUp", u"excluded", u"clouds", u"unitsToMetersScale"}) {
        EXPECT_TRUE(hidden(sun, key)) << String(key).toUtf8('?').text();
    }
    EXPECT_FALSE(hidden(sky, u"mode"));
    EXPECT_TRUE(metres(sky, u"prg_altitude"));
    for (const char16_t* key : {u"altitude", u"height", u"offset"}) EXPECT_TRUE(metres(clouds, key));
    EXPECT_TRUE(metres(contrails, u"offset"));
    const int32_t* flags = entries(contrails, u"time").getEntry<int32_t>(kUiFlagsKey);
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(*flags, 1);

    // Enabled by the model, and by the clouds' own switch.
    const EntityHolder<SkyMap> map = SkyMap::makeNew();
    // This refers to the map's own data, so the predicates below see each mode as soon as write
    // has stored it.
    GenericObject& data = *map->getData();
    struct Case {
        SkyModel mode;
        bool turbidity, prgAltitude, rawafakeZenith;
    };
    // Turbidity belongs to both Prg and Hosek, the other two properties to one model each. Going
    // through three modes shows that each condition switches off as well as on.
    for (const Case& c : {Case{SkyModel::Prg, true, true, false}, {SkyModel::Rawafake, false, false, true},
                          {SkyModel::Hosek, true, false, false}}) {
        write(*map, u"mode", c.mode);
        const auto enabled = [&](const char16_t* key) {
            const UiEnabledIf* condition = entries(sky, key).getEntry<UiEnabledIf>(kUiEnabledIfKey);
            // A property without a condition gives false here, so a missing entry fails wherever
            // true is expected.
            return condition != nullptr && condition->predicate(data);
        };
        EXPECT_EQ(enabled(u"turbidity"), c.turbidity) << int(c.mode);
        EXPECT_EQ(enabled(u"prg_altitude"), c.prgAltitude) << int(c.mode);
        EXPECT_EQ(enabled(u"rawafake_zenith"), c.rawafakeZenith) << int(c.mode);
    }
    // The conditions of the clouds' properties are evaluated on the clouds object, not on the
    // whole map. For that reason the path below is enable and not clouds.enable.
    GenericObject cloudsData = data.getValue<GenericObject>(data.parseUnsafe(u"clouds"));
    for (bool on : {false, true}) {
        cloudsData.setValue<bool>(on, cloudsData.parseUnsafe(u"enable"));
        for (const char16_t* key : {u"amount", u"seed", u"height", u"contrails"}) {
            const UiEnabledIf* condition = entries(clouds, key).getEntry<UiEnabledIf>(kUiEnabledIfKey);
            ASSERT_NE(condition, nullptr);
            EXPECT_EQ(condition->predicate(cloudsData), on);
        }
    }
    // The tint has no condition and so stays editable while the clouds are off.
    EXPECT_EQ(entries(clouds, u"applySunColorTint").getEntry<UiEnabledIf>(kUiEnabledIfKey), nullptr);
}

TEST(TintworkSunData, DefaultsReachTheSettings) {
    GenericObject data = Irrin::Sun::makeDefault();
    // read returns settings by value, so later writes to data do not show in s until it is read
    // again below.
    Irrin::SunSettings s = Irrin::Sun::read(data);
    EXPECT_EQ(s.colorMode, Irrin::SunSettings::ColorMode::Realistic);
    EXPECT_EQ(s.turbidity, 1.89f);
    EXPECT_EQ(s.sizeMultiplier, 1.0f);
    data.setValue<float>(4.0f, data.parseUnsafe(u"sizeMultiplier"));
    // The enumeration is written with its own type, and the second read must pick up this change
    // together with the size.
    data.setValue<Irrin::SunSettings::ColorMode>(Irrin::SunSettings::ColorMode::ConstantWhite, data.parseUnsafe(u"colorMode"));
    s = Irrin::Sun::read(data);
    EXPECT_EQ(s.sizeMultiplier, 4.0f);
    EXPECT_EQ(s.colorMode, Irrin::SunSettings::ColorMode::ConstantWhite);
    // These two defaults are read from the data object itself through nested paths, not through
    // the settings struct.
    EXPECT_FALSE(data.getValue<bool>(data.parseUnsafe(u"clouds.enable")));
    EXPECT_EQ(data.getValue<IncludeExcludeSet::Mode>(data.parseUnsafe(u"excluded.mode")),
              IncludeExcludeSet::Mode::ExcludeSet);
    const SharedPtr<DataObjects::TypeDefinition> mode =
        DataObjects::TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<Irrin::SunSettings::ColorMode>());
    ASSERT_TRUE(mode);
    EXPECT_STREQ(mode->getName().toUtf8('?').text(), "Pellam.Irrin.Sun.ColorMode");
}

} // namespace
