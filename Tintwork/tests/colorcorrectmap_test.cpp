// The colour correct map: each step of the chain and when it is skipped,
// the mono chain, the bump factor, the conversion through linear sRGB in
// another shading space, the LUT (a file that does not load leaves the map
// working and is reported once) and the chain of settings maps (cut where
// it comes back to a map already on it).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "LibraryEnvironment.h"
#include "MapTestSupport.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/common/Log.h"
#include "NorixLib/utility/Spectral.h"
#include "Tintwork/colorManagement/BuiltInColorSpaceManager.h"
#include "Tintwork/maps/ColorCorrectMapEntity.h"
#include "Tintwork/maps/MiscMapEntities.h"

namespace Norix {
namespace {

// Checks the map on two levels: evaluators built straight from a settings struct show the
// arithmetic, and entities show how stored properties become those settings. An evaluator takes
// its settings and its conversion from the shading space when it is constructed, so a test changes
// the struct first and then builds a new evaluator. Colours go through correctColor, single values
// through correctMono, and bumps and slope moments are scaled by a factor from the same settings.
// The colour space manager, the log handler and the LUT cache belong to the whole process, so a
// test that replaces the manager or the handler puts it back, and the LUT tests start from a
// cleared cache.
ColorCorrectMapEvaluator corrector(const ColorCorrectSettings& settings) {
    return ColorCorrectMapEvaluator(ColorOrMapEvaluator(), settings);
}

// The fourth lane is 0 and expectRgb does not look at it. Tints are written out as Rgb with a
// fourth lane of 1 instead.
Rgb rgb(float r, float g, float b) { return Rgb{r, g, b, 0.0f}; }

// The tolerance is absolute and covers the three colour lanes only. A tolerance of 0 asks for
// equal values, which the rows for skipped steps use to show that no arithmetic touched the
// colour.
void expectRgb(const Rgb& got, const Rgb& expected, float tolerance) {
    EXPECT_NEAR(got.r, expected.r, tolerance);
    EXPECT_NEAR(got.g, expected.g, tolerance);
    EXPECT_NEAR(got.b, expected.b, tolerance);
}

// Default settings have a floor but no ceiling: -0.25 becomes 0 while 2.0 passes through.
TEST(ColorCorrectMap, DefaultsOnlyClampNegativeChannels) {
    const ColorCorrectMapEvaluator e = corrector({});
    expectRgb(e.correctColor(rgb(0.5f, -0.25f, 2.0f)), rgb(0.5f, 0.0f, 2.0f), 1e-6f);
    EXPECT_NEAR(e.correctMono(0.3f), 0.3f, 1e-7f);
}

// Worked case (0.2, 0.1, 0.4): the largest lane is 0.4 and the spread 0.3, so the saturation is
// 0.3 / 0.4 = 0.75 and the hue 60 * (4 + 0.1 / 0.3) = 260. Magenta gives 300 and not -60, so hues
// are kept from going negative. Grey and black have no spread and must give hue 0 and saturation 0
// without a division by zero.
TEST(ColorCorrectMap, HexconeHueSaturationAndValue) {
    const struct {
        Rgb in;
        float h, s, v;
    } cases[] = {{rgb(1, 0, 0), 0, 1, 1},          {rgb(0, 1, 0), 120, 1, 1},   {rgb(0, 0, 1), 240, 1, 1},
                 {rgb(1, 0, 1), 300, 1, 1},        {rgb(1, 0.5f, 0), 30, 1, 1}, {rgb(0.5f, 0.5f, 0.5f), 0, 0, 0.5f},
                 {rgb(0, 0, 0), 0, 0, 0},          {rgb(0.2f, 0.1f, 0.4f), 260, 0.75f, 0.4f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.r << " " << c.in.g << " " << c.in.b);
        const Hsv hsv = colorCorrectRgbToHsv(c.in.r, c.in.g, c.in.b);
        EXPECT_NEAR(hsv.h, c.h, 1e-4f);
        EXPECT_NEAR(hsv.s, c.s, 1e-6f);
        // The value is the largest lane itself, so it is compared exactly, while hue and
        // saturation come from divisions and get a tolerance.
        EXPECT_EQ(hsv.v, c.v);
    }
}

// One row per step. The function receives default settings and changes one of them, so the other
// steps stay neutral and the result shows that step alone, together with the clamp of negative
// lanes.
struct StepCase {
    // Becomes part of the test's name, so it has to be unique in the table and made of letters,
    // digits and underscores only.
    const char* name;
    void (*set)(ColorCorrectSettings&);
    Rgb in;
    Rgb out;
    // Rows whose step raises to a power have 2e-3, plain products 1e-6 and skipped steps 0.
    float tolerance;
};

// Expected values are worked out by hand. Brightness at 0.25: the root is 0.5, 0.5^6 = 0.015625,
// and (1 - 0.015625)^2 = 0.968994. A hue shift of -240 from red has to wrap to 120, which is
// green. Inverting 3 would go below 0 and is clamped to 0. Grey has no saturation to add to: if +1
// were applied to it, hue 0 would turn (0.5, 0.5, 0.5) into the red (0.5, 0, 0).
const StepCase kSteps[] = {
    {"ExposureDoubles", [](ColorCorrectSettings& s) { s.exposure = 1.0f; }, rgb(0.1f, 0.2f, 0.3f),
     rgb(0.2f, 0.4f, 0.6f), 1e-6f},
    {"TintMultiplies", [](ColorCorrectSettings& s) { s.tint = Rgb{1.0f, 0.5f, 0.0f, 1.0f}; }, rgb(0.4f, 0.4f, 0.4f),
     rgb(0.4f, 0.2f, 0.0f), 1e-6f},
    {"InvertEnds", [](ColorCorrectSettings& s) { s.invertColors = true; }, rgb(0.0f, 1.0f, 3.0f),
     rgb(1.0f, 0.0f, 0.0f), 1e-6f},
    // Brightness 1: (1 - (1 - sqrt x)^6)^2 below 1; 1 and more unchanged.
    {"BrightnessBelowOne", [](ColorCorrectSettings& s) { s.brightness = 1.0f; }, rgb(0.25f, 1.0f, 1.5f),
     rgb(0.96899414f, 1.0f, 1.5f), 2e-3f},
    {"HueShiftTurnsRedToGreen", [](ColorCorrectSettings& s) { s.hueShift = 120.0f; }, rgb(1.0f, 0.0f, 0.0f),
     rgb(0.0f, 1.0f, 0.0f), 1e-5f},
    {"HueShiftWraps", [](ColorCorrectSettings& s) { s.hueShift = -240.0f; }, rgb(1.0f, 0.0f, 0.0f),
     rgb(0.0f, 1.0f, 0.0f), 1e-5f},
    {"SaturationIsAdded", [](ColorCorrectSettings& s) { s.saturation = -1.0f; }, rgb(1.0f, 0.5f, 0.0f),
     rgb(1.0f, 1.0f, 1.0f), 1e-6f},
    {"GreyKeepsNoSaturation", [](ColorCorrectSettings& s) { s.saturation = 1.0f; }, rgb(0.5f, 0.5f, 0.5f),
     rgb(0.5f, 0.5f, 0.5f), 1e-6f},
    // Green-magenta +1: red and blue to the power sqrt 2, green to 1 / sqrt 2.
    {"GreenMagentaTint", [](ColorCorrectSettings& s) { s.greenMagentaTint = 1.0f; }, rgb(0.25f, 0.25f, -0.25f),
     rgb(0.14057f, 0.37521f, 0.0f), 2e-3f},
    {"GammaTwo", [](ColorCorrectSettings& s) { s.gamma = 2.0f; }, rgb(0.25f, 0.0f, 4.0f), rgb(0.5f, 0.0f, 2.0f),
     2e-3f},
    {"ContrastOneIsSkipped", [](ColorCorrectSettings& s) { s.contrast = 1.0f; }, rgb(0.1f, 0.5f, 0.9f),
     rgb(0.1f, 0.5f, 0.9f), 0.0f},
    {"ContrastLeavesTheEnds", [](ColorCorrectSettings& s) { s.contrast = 3.0f; }, rgb(1e-6f, 0.999999f, 1.5f),
     rgb(1e-6f, 0.999999f, 1.5f), 0.0f},
};

class ColorCorrectStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(ColorCorrectStep, ChangesWhatItShould) {
    const StepCase& c = GetParam();
    ColorCorrectSettings settings;
    c.set(settings);
    // The evaluator is built after the setter has run, since later changes to the struct would not
    // reach it.
    expectRgb(corrector(settings).correctColor(c.in), c.out, c.tolerance);
}

// Without the name function the cases would be numbered, and a failure would not tell which step
// broke.
INSTANTIATE_TEST_SUITE_P(Steps, ColorCorrectStep, ::testing::ValuesIn(kSteps),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ColorCorrectMap, WhiteBalanceMultipliesByTheAdaptationToD65) {
    ColorCorrectSettings settings;
    settings.temperature = 3000.0f;
    // The expected factors come from the same adaptation function, from the map's temperature to
    // 6500, so this test checks how the map applies them and not the adaptation itself.
    const Rgb w = colorAdaptation(3000.0f, 6500.0f);
    expectRgb(corrector(settings).correctColor(rgb(0.5f, 0.5f, 0.5f)), rgb(0.5f * w.r, 0.5f * w.g, 0.5f * w.b),
              1e-6f);
    // Guards the comparison above: with equal factors for red and blue it would also hold for a
    // plain change of brightness.
    EXPECT_NE(w.r, w.b);
}

// Raising and lowering have to move the same two lanes in opposite directions, which fixes the
// pivot between 0.05 and 0.5.
TEST(ColorCorrectMap, ContrastSpreadsAroundPerceptualMidGreyAndBelowOneNarrows) {
    ColorCorrectSettings raise;
    raise.contrast = 2.0f;
    ColorCorrectSettings lower;
    lower.contrast = 0.5f;
    ColorCorrectSettings barely;
    barely.contrast = 1.0001f;
    // These are linear values. Encoded as sRGB, 0.05 is about 0.25, 0.5 about 0.74 and 0.214 about
    // 0.5, so red lies below the pivot, green above it and blue on it.
    const Rgb in = rgb(0.05f, 0.5f, 0.214f);
    const Rgb up = corrector(raise).correctColor(in);
    const Rgb down = corrector(lower).correctColor(in);
    EXPECT_LT(up.r, in.r);
    EXPECT_GT(up.g, in.g);
    EXPECT_GT(down.r, in.r);
    EXPECT_LT(down.g, in.g);
    // sRGB mid grey stays about where it is.
    EXPECT_NEAR(up.b, in.b, 0.01f);
    // A contrast just above 1 applies a sigmoid of slope 1.0001: barely a change.
    EXPECT_NEAR(corrector(barely).correctColor(in).r, in.r, 0.01f);
}

TEST(ColorCorrectMap, MonoRunsTheSharedStepsOnly) {
    ColorCorrectSettings settings;
    settings.exposure = 1.0f;
    settings.tint = Rgb{1.0f, 0.5f, 0.0f, 1.0f};
    // Hue shift and temperature are far from neutral on purpose: if either entered the mono chain,
    // 0.3 would not come back.
    settings.hueShift = 90.0f;
    settings.temperature = 3000.0f;
    // Grey multiplier 2 x mean(1, 0.5, 0) = 1; hue and white balance do not enter.
    EXPECT_NEAR(corrector(settings).correctMono(0.3f), 0.3f, 1e-6f);
    // The multiplier is still 1, so an input of 1 reaches the inversion unchanged and ends at 0.
    settings.invertColors = true;
    EXPECT_NEAR(corrector(settings).correctMono(1.0f), 0.0f, 1e-6f);
    // The gamma of mono values is not capped.
    ColorCorrectSettings gamma;
    // The exponent is 1 / 0.01 = 100, and 2^100 is about 1.3e30. That still fits a float, so the
    // mono value goes far past 1e7, while the colour lane stops at exactly 1e7.
    gamma.gamma = 0.01f;
    EXPECT_GT(corrector(gamma).correctMono(2.0f), 1e7f);
    EXPECT_EQ(corrector(gamma).correctColor(rgb(2.0f, 0, 0)).r, 1e7f);
}

TEST(ColorCorrectMap, BumpFactorFollowsBrightnessAndInversion) {
    // The bump's components differ, so index 1 can only be the 2. The moments are all 1, so each
    // lane read back below is the factor that was applied to it.
    const auto input = MapTest::fixed(RgbAlpha{0.5f, 0.5f, 0.5f, 1}, Dir(1, 2, 3),
                                      NormalFilteringData{Float4(1, 1, 1, 1), Float4(1, 1, 1, 1)});
    // Neutral brightness keeps bumps as they are, -0.5 halves them and +0.5 multiplies them by
    // 499.5. Inversion changes the sign only, because raised and sunken parts swap.
    const struct {
        float brightness;
        bool invert;
        float factor;
    } cases[] = {{0.0f, false, 1.0f}, {0.5f, false, 499.5f}, {-0.5f, false, 0.5f}, {0.5f, true, -499.5f}};
    MapTest::Context context;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factor);
        ColorCorrectSettings settings;
        settings.brightness = c.brightness;
        settings.invertColors = c.invert;
        const ColorCorrectMapEvaluator e(ColorOrMapEvaluator(Rgb{}, input), settings);
        EXPECT_EQ(e.evalBump(context, nullptr)[1], 2.0f * c.factor);
        const NormalFilteringData d = e.evalSlopeMoments(context, nullptr);
        // Slopes scale with the factor and second moments with its square: for -499.5 the slope
        // lane is -499.5 and the moment lane 249500.25, positive again. Lane 2 of the slopes is
        // not scaled.
        EXPECT_EQ(d.slopes[0], c.factor);
        EXPECT_EQ(d.slopes[2], 1.0f);
        EXPECT_EQ(d.moments[3], c.factor * c.factor);
    }
    // Without an input map: no bump.
    EXPECT_EQ(corrector({}).evalBump(context, nullptr)[0], 0.0f);
}

// A shading space other than linear sRGB: ACEScg.
class AcesShadingManager final : public BuiltInColorSpaceManager {
public:
    // Only the answer for the shading space changes; everything else is inherited from the
    // built-in manager.
    ColorSpaceId getShadingSpace() const override { return getLinearColorSpaceName(ColorSpace::AcesCg); }
};

TEST(ColorCorrectMap, AnotherShadingSpaceCorrectsInLinearSrgb) {
    ColorCorrectSettings settings;
    settings.invertColors = true;
    settings.tint = Rgb{1.0f, 0.8f, 0.6f, 1.0f};
    const ColorCorrectMapEvaluator inSrgb = corrector(settings);
    // The manager has to be replaced before the transform is fetched and before the second
    // evaluator is built, because both take the shading space from the manager that is set at that
    // moment.
    setColorSpaceManager(makeSharedPtr<AcesShadingManager>());
    const SharedPtr<const IColorSpaceTransform> toSrgb =
        getTransformFromShadingSpace(ColorSpaceId::createFromEnum(ColorSpace::Srgb));
    const ColorCorrectMapEvaluator inAces = corrector(settings);
    // Put back before the first assertion that can leave the test, or a failure would make later
    // tests build their evaluators for ACEScg. The evaluator built above keeps its conversion all
    // the same.
    setColorSpaceManager(makeSharedPtr<BuiltInColorSpaceManager>());
    ASSERT_TRUE(toSrgb);
    const Rgb colour = rgb(0.2f, 0.4f, 0.1f);
    // The tint is taken into linear sRGB too, so the whole chain runs there.
    ColorCorrectSettings converted = settings;
    converted.tint = toSrgb->forward(settings.tint);
    // This evaluator is built after the manager was put back, so it adds no conversion of its own
    // and the transform's two directions around it are the only ones.
    const Rgb expected = toSrgb->inverse(corrector(converted).correctColor(toSrgb->forward(colour)));
    expectRgb(inAces.correctColor(colour), expected, 1e-5f);
    // Without a visible difference from the sRGB evaluator, the check above would also pass if
    // both spaces were treated as one.
    EXPECT_GT(std::fabs(inAces.correctColor(colour).r - inSrgb.correctColor(colour).r), 1e-3f);
}

/// Collects log messages while alive.
class LogCapture {
public:
    // The handler holds a pointer to this object, so a capture has to stay where it was created
    // until its destructor has run. Setting a handler hands back the one before it, which is kept
    // for that moment.
    LogCapture() {
        m_previous = DebugLogger::setHandler([this](const DebugLogger::Message& m) {
            text += String(m.text).toUtf8('?').text();
            text += "\n";
            ++count;
        });
    }
    // Several captures have to end in the reverse order of their creation, as locals do; otherwise
    // a handler that points to a dead object would be put back.
    ~LogCapture() { DebugLogger::setHandler(std::move(m_previous)); }
    std::string text;
    int count = 0;

private:
    DebugLogger::Handler m_previous;
};

class ColorCorrectLut : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time apart. Tests of one
        // process share the name one after the other, so each removes the folder when it ends.
        m_dir = std::filesystem::temp_directory_path() / ("tintwork_colorcorrect_" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
        // File names can repeat between tests of one process, so a LUT held from an earlier test
        // must not answer for a new file.
        clearLutCache();
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    Io::Path write(const std::string& name, const std::string& text) {
        const std::filesystem::path file = m_dir / name;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path is returned.
        std::ofstream(file, std::ios::binary) << text;
        return path(name);
    }
    // Builds the name only and does not touch the disk, so it can also name a file that does not
    // exist.
    Io::Path path(const std::string& name) const {
        return Io::Path(String::fromUtf8((m_dir / name).string().c_str(), '?'));
    }
    std::filesystem::path m_dir;
};

TEST_F(ColorCorrectLut, AConstantLutMapsEveryColourAlikeWithinItsOpacity) {
    // Size 2 needs 2 * 2 * 2 = 8 entries. With all of them alike, the position in the table no
    // longer matters and any two colours must give the same result.
    std::string text = "LUT_3D_SIZE 2\n";
    for (int i = 0; i < 8; ++i)
        text += "0.2 0.4 0.6\n";
    ColorCorrectSettings settings;
    settings.lutEnable = true;
    settings.lutFileName = write("flat.cube", text);
    const ColorCorrectMapEvaluator e = corrector(settings);
    // The file is read while the evaluator is built. This stops the test if that failed, since a
    // failed LUT leaves colours alone and the checks below would mislead.
    ASSERT_EQ(e.lutResult(), Lut::Result::Success);
    expectRgb(e.correctColor(rgb(0.9f, 0.1f, 0.5f)), e.correctColor(rgb(0.1f, 0.8f, 0.3f)), 1e-5f);
    // A new evaluator is needed here, because the one above keeps its full opacity. At opacity 0
    // the blend may still round, hence the tolerance.
    settings.lutOpacity = 0.0f;
    expectRgb(corrector(settings).correctColor(rgb(0.9f, 0.1f, 0.5f)), rgb(0.9f, 0.1f, 0.5f), 1e-5f);
    // Switched off, the file is not applied.
    settings.lutOpacity = 1.0f;
    // Opacity is back at 1 and the file name is still set, so the switch alone has to keep the LUT
    // out, exactly and without rounding.
    settings.lutEnable = false;
    expectRgb(corrector(settings).correctColor(rgb(0.9f, 0.1f, 0.5f)), rgb(0.9f, 0.1f, 0.5f), 0.0f);
}

TEST_F(ColorCorrectLut, AFileThatDoesNotLoadLeavesTheMapWorkingAndIsReportedOnce) {
    const EntityHolder<ColorCorrectMap> map = ColorCorrectMap::makeNew();
    MapEntity::write(*map->getData(), u"lut_enable", true);
    MapEntity::write(*map->getData(), u"lut_fileName", path("missing.cube"));
    MapEntity::setSlotColor(*map->getData(), u"inputMap", 0.25f, 0.5f, 0.75f);
    // Starts before the first evaluator is built, so a message from that build is counted too.
    LogCapture log;
    const IMap::OptimizedResult built = map->getEvaluator();
    MapTest::Context context;
    for (int i = 0; i < 3; ++i) {
        // The map falls back to its input, as if the LUT were off, with an alpha of 1.
        EXPECT_EQ(built.evaluator->evalColor(context, nullptr), (RgbAlpha{0.25f, 0.5f, 0.75f, 1}));
        (void)map->getEvaluator();
    }
    // Four evaluators were built and three colours evaluated, yet there is one message: neither a
    // further build nor an evaluation reports the file again.
    EXPECT_EQ(log.count, 1);
    EXPECT_NE(log.text.find("missing.cube"), std::string::npos) << log.text;
}

// Chains of settings maps: each map's exposure is its index + 1.
TEST(ColorCorrectMap, SettingsComeAlongTheChainWhichIsCutWhereItComesBack) {
    // Exposures 1, 2 and 3 tell by their value alone which map's settings were used.
    EntityHolder<ColorCorrectMap> maps[3] = {ColorCorrectMap::makeNew(), ColorCorrectMap::makeNew(),
                                             ColorCorrectMap::makeNew()};
    for (int i = 0; i < 3; ++i)
        MapEntity::write(*maps[i]->getData(), u"linearAdjustments_exposure", float(i + 1));
    // A link needs both properties: the source that says to look at another map, and the map to
    // look at.
    const auto follow = [&](int from, int to) {
        MapEntity::write(*maps[from]->getData(), u"settingsSource", ColorCorrectSettingsSource::AnotherMap);
        MapEntity::write(*maps[from]->getData(), u"settingsMap", maps[to]);
    };
    EXPECT_EQ(maps[0]->getSettings().exposure, 1.0f);
    // "anotherMap" without a map: its own controls.
    MapEntity::write(*maps[0]->getData(), u"settingsSource", ColorCorrectSettingsSource::AnotherMap);
    EXPECT_EQ(maps[0]->getSettings().exposure, 1.0f);
    follow(0, 1);
    follow(1, 2);
    // The last map of the chain decides, not the next one, and the exposures do not add up.
    EXPECT_EQ(maps[0]->getSettings().exposure, 3.0f);
    // 0 -> 1 -> 2 -> 0: cut before coming back to 0, so 2's own settings.
    follow(2, 0);
    EXPECT_EQ(maps[0]->getSettings().exposure, 3.0f);
    // The same ring entered at map 1 goes 1 -> 2 -> 0 and stops there, so the result depends on
    // where the walk starts.
    EXPECT_EQ(maps[1]->getSettings().exposure, 1.0f);
    // A map naming itself reads its own.
    follow(2, 2);
    EXPECT_EQ(maps[2]->getSettings().exposure, 3.0f);

    // The input always stays the map's own.
    MapEntity::setSlotColor(*maps[0]->getData(), u"inputMap", 0.25f, 0.25f, 0.25f);
    MapEntity::setSlotColor(*maps[2]->getData(), u"inputMap", 1.0f, 0.0f, 0.0f);
    MapTest::Context context;
    // Settings come from map 2 with exposure 3, the input from map 0: 0.25 * 2^3 = 2 in each lane.
    // Map 2's red input does not show.
    EXPECT_EQ(maps[0]->getEvaluator().evaluator->evalColor(context, nullptr), (RgbAlpha{2, 2, 2, 1}));
    // Strong references in a ring would keep the maps alive.
    for (const EntityHolder<ColorCorrectMap>& map : maps)
        MapEntity::write(*map->getData(), u"settingsMap", EntityHolder<ColorCorrectMap>());
}

TEST(ColorCorrectMap, EntityDefaultsAndRefusals) {
    const EntityHolder<IMap> map = Entity::makeEntityByClassName<IMap>(u"Pellam.ColorCorrectMap");
    ASSERT_TRUE(map);
    EXPECT_STREQ(String(map->getClassName()).toUtf8('?').text(), "Pellam.ColorCorrectMap");
    // The default tint is white, so a new map multiplies by 1.
    EXPECT_EQ(MapEntity::readColorOrMap(*map->getData(), u"linearAdjustments_tint").color, (Rgb{1, 1, 1, 1}));
    // A tint map is not evaluated; only its colour counts.
    MapTest::setSlotField(*map->getData(), u"linearAdjustments_tint", &ColorOrMap::map,
                          EntityHolder<IMap>(CheckerMap::makeNew()));
    MapEntity::setSlotColor(*map->getData(), u"inputMap", 0.5f, 0.5f, 0.5f);
    MapTest::Context context;
    // The checker in the tint slot would change the grey if it were evaluated; the slot's colour
    // is still white, so 0.5 comes back.
    EXPECT_EQ(map->getEvaluator().evaluator->evalColor(context, nullptr), (RgbAlpha{0.5f, 0.5f, 0.5f, 1}));

    // A stored source outside its items reads the map's own controls, as
    // "ownControls" does: the settings map's inversion does not apply.
    const EntityHolder<ColorCorrectMap> stored = ColorCorrectMap::makeNew();
    const EntityHolder<ColorCorrectMap> inverting = ColorCorrectMap::makeNew();
    MapEntity::write(*inverting->getData(), u"toneMapping_invertColors", true);
    MapEntity::write(*stored->getData(), u"settingsMap", inverting);
    MapEntity::setSlotColor(*stored->getData(), u"inputMap", 0.5f, 0.5f, 0.5f);
    MapEntity::write(*stored->getData(), u"settingsSource", ColorCorrectSettingsSource::AnotherMap);
    const RgbAlpha inverted = stored->getEvaluator().evaluator->evalColor(context, nullptr);
    // A linear 1 - 0.5 would be 0.5 again. The bound of 0.3 therefore shows both that the settings
    // map was followed and that the inversion is not done on linear values.
    EXPECT_LT(inverted.r, 0.3f);
    const EntityHolder<ColorCorrectMap> fresh = ColorCorrectMap::makeNew();
    MapEntity::write(*fresh->getData(), u"settingsMap", inverting);
    MapEntity::setSlotColor(*fresh->getData(), u"inputMap", 0.5f, 0.5f, 0.5f);
    // This map is set up like the one above except for the source value, which is outside the two
    // named items. Following the link would bring the result below 0.3.
    MapEntity::write(*fresh->getData(), u"settingsSource", ColorCorrectSettingsSource(2));
    const IMap::OptimizedResult own = fresh->getEvaluator();
    ASSERT_TRUE(own.evaluator);
    EXPECT_EQ(own.evaluator->evalColor(context, nullptr), (RgbAlpha{0.5f, 0.5f, 0.5f, 1}));
}

} // namespace
} // namespace Norix
