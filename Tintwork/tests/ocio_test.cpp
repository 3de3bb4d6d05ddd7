// The OpenColorIO-backed manager over a small configuration written by the
// test: name resolution, transforms and their identity fallback, the
// shading space following the rendering space, views, and failures.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "LibraryEnvironment.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/common/Log.h"
#include "NorixLib/thread/Scheduler.h"
#include "Tintwork/colorManagement/BuiltInColorSpaceManager.h"
#include "Tintwork/colorManagement/OcioColorSpaceManager.h"

namespace {

using Norix::ColorSpaceId;
using Norix::Rgb;

// Writes a small configuration into a temporary folder, opens managers on it and compares their
// transforms with numbers taken from that text. A manager reads the file when it is constructed,
// so tests that need other content overwrite config.ocio first and then make a manager of their
// own. Refusals surface in two places, a fixed exception text and a logged reason, and the helpers
// capture both by swapping the log handler for a while. The log handler and the installed colour
// space manager are process-wide, so a test that changes one puts a standard one back before it
// ends.
ColorSpaceId id(const char16_t* name) { return ColorSpaceId(Norix::String(name)); }

// Linear Rec.709 has no transform and so equals the reference space. The ACEScg matrix is written
// row by row, so pure ACEScg red maps to its first column, (1.70505, -0.13026, -0.02400), which
// several tests expect. The text ends inside the colorspaces list with a line break, and the
// helpers below rely on that to append further spaces.
constexpr const char* kConfig = R"(ocio_profile_version: 2
roles:
  default: Linear Rec.709 (sRGB)
  scene_linear: Linear Rec.709 (sRGB)
file_rules:
  - !<Rule> {name: Default, colorspace: default}
displays:
  sRGB:
    - !<View> {name: Gamma, colorspace: Gamma 2.2}
colorspaces:
  - !<ColorSpace>
    name: Linear Rec.709 (sRGB)
    encoding: scene-linear
  - !<ColorSpace>
    name: ACEScg
    encoding: scene-linear
    to_scene_reference: !<MatrixTransform> {matrix: [1.70505, -0.62179, -0.08326, 0, -0.13026, 1.14080, -0.01055, 0, -0.02400, -0.12897, 1.15297, 0, 0, 0, 0, 1]}
  - !<ColorSpace>
    name: WideRGB encoded
    encoding: sdr-video
  - !<ColorSpace>
    name: Gamma 2.2
    encoding: sdr-video
    from_scene_reference: !<ExponentTransform> {value: [2.2, 2.2, 2.2, 1], direction: inverse}
)";

class OcioManager : public ::testing::Test {
protected:
    // The process id in the folder name keeps test processes running at the same time apart.
    void SetUp() override {
        // A folder name outside ASCII: the path reaches OpenColorIO as UTF-8.
        m_dir = std::filesystem::temp_directory_path() / ("tintwork_ocio_\xC3\xBC_" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
        // The temporary stream closes at the end of the statement, so the whole text is on disk
        // before a manager opens it.
        std::ofstream(m_dir / "config.ocio") << kConfig;
        m_path = Norix::Io::Path(Norix::String::fromUtf8((m_dir / "config.ocio").string().c_str(), '?'));
    }
    // Removes the whole folder, including FIFOs and lookup tables that single tests add.
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::filesystem::path m_dir;
    Norix::Io::Path m_path;
};

TEST_F(OcioManager, ResolvesSceneLinearNamesOnly) {
    const Norix::OcioColorSpaceManager m(m_path);
    EXPECT_EQ(m.getLinearColorSpaceName(Norix::ColorSpace::Srgb), id(u"linear rec.709 (srgb)"));
    EXPECT_EQ(m.getLinearColorSpaceName(Norix::ColorSpace::AcesCg), id(u"acescg"));
    // The configuration has only "WideRGB encoded", whose encoding is sdr-video, so no space
    // qualifies and the plain name comes back.
    EXPECT_EQ(m.getLinearColorSpaceName(Norix::ColorSpace::WideRgb), id(u"widergb")); // not scene-linear
    // The starting rendering space is "srgb", a name this configuration does not define as a
    // colour space.
    EXPECT_EQ(m.getRenderingSpace(), id(u"srgb"));
    EXPECT_EQ(m.getCurrentConfigPath(), m_path);
}

TEST_F(OcioManager, TransformsAreKeptAndUnknownPairsAreIdentity) {
    const Norix::OcioColorSpaceManager m(m_path);
    const auto a = m.getTransform(id(u"ACEScg"), id(u"Linear Rec.709 (sRGB)"));
    const auto b = m.getTransform(id(u"ACEScg"), id(u"Linear Rec.709 (sRGB)"));
    // The same object, not merely an equal one: a transform that was made is kept for later
    // requests.
    EXPECT_EQ(a.get(), b.get());
    // Pure red picks out the first column of the matrix. The negative green shows that forward
    // does not clip.
    const Rgb red = a->forward(Rgb{1, 0, 0, 1});
    EXPECT_NEAR(red.r, 1.70505f, 1e-5f);
    EXPECT_NEAR(red.g, -0.13026f, 1e-5f);
    const Rgb back = a->inverse(red);
    EXPECT_NEAR(back.r, 1.0f, 1e-5f);
    EXPECT_NEAR(back.g, 0.0f, 1e-5f);
    // Asked twice, so that the fallback is seen on a repeated request too. The source name
    // "identity" is how a caller can recognise it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto unknown = m.getTransform(id(u"ACEScg"), id(u"no such space"));
        EXPECT_EQ(unknown->sourceSpace, id(u"identity"));
        EXPECT_EQ(unknown->forward(Rgb{0.1f, 0.2f, 0.3f, 1}), (Rgb{0.1f, 0.2f, 0.3f, 1}));
    }
}

TEST_F(OcioManager, ShadingSpaceFollowsTheRenderingSpace) {
    Norix::OcioColorSpaceManager m(m_path);
    EXPECT_EQ(m.getShadingSpace(), m.getRenderingSpace());
    // Only the rendering space is set; the shading space has to move with it.
    m.setRenderingColorSpace(id(u"ACEScg"));
    EXPECT_EQ(m.getRenderingSpace(), id(u"ACEScg"));
    EXPECT_EQ(m.getShadingSpace(), id(u"ACEScg"));
}

// The same spaces plus one named "srgb" and the XYZ space: a rendering-space
// change that built a transform from the old space would find a real one.
std::string configWithSrgbAndXyz() {
    // "srgb" has no transform and so equals the reference space. The XYZ space uses a matrix to
    // linear sRGB.
    return std::string(kConfig) + R"(  - !<ColorSpace>
    name: srgb
    encoding: scene-linear
  - !<ColorSpace>
    name: CIE-XYZ D65
    encoding: scene-linear
    to_scene_reference: !<MatrixTransform> {matrix: [3.2404542, -1.5371385, -0.4985314, 0, -0.9692660, 1.8760108, 0.0415560, 0, 0.0556434, -0.2040259, 1.0572252, 0, 0, 0, 0, 1]}
)";
}

TEST_F(OcioManager, RenderingSpaceChangeRebuildsFromTheNewSpace) {
    // Replaces the text from SetUp, and has to come before the manager is constructed.
    std::ofstream(m_dir / "config.ocio") << configWithSrgbAndXyz();
    auto m = Norix::makeSharedPtr<Norix::OcioColorSpaceManager>(m_path);
    Norix::setColorSpaceManager(m); // createFromEnum answers this manager's names
    // Done after the manager is installed, since the transforms are rebuilt here with names that
    // come from the installed manager.
    m->setRenderingColorSpace(id(u"ACEScg"));
    const ColorSpaceId xyz = id(u"CIE-XYZ D65"), linear = id(u"linear rec.709 (srgb)"), aces = id(u"ACEScg");
    // The getters return plain pointers that do not own the transforms; m keeps them alive while
    // the rows are compared.
    const struct {
        const Norix::IColorSpaceTransform* transform;
        ColorSpaceId source, target;
    } expected[] = {
        {m->getXyzToShadingSpaceTransform(), xyz, linear},
        {m->getXyzToRenderingSpaceTransform(), xyz, aces},
        {m->getShadingToLinearSrgbTransform(), aces, linear},
        {m->getRenderingToShadingSpaceTransform(), aces, aces},
        {m->getRenderingToLinearSrgbTransform(), aces, linear},
    };
    for (const auto& e : expected) {
        // The pointer difference is the row's index, printed to tell which transform failed.
        EXPECT_EQ(e.transform->sourceSpace, e.source) << (&e - expected);
        EXPECT_EQ(e.transform->targetSpace, e.target) << (&e - expected);
    }
    // The first column of the ACEScg to linear sRGB matrix of the config.
    const Rgb red = Norix::shadingSpaceToLinearSrgbSpace(Rgb{1, 0, 0, 1});
    // Puts the built-in manager back before the remaining checks, so later tests do not inherit
    // this one. The colour was already converted through the configured manager.
    Norix::setColorSpaceManager(Norix::makeSharedPtr<Norix::BuiltInColorSpaceManager>());
    EXPECT_NEAR(red.r, 1.70505f, 1e-5f);
    EXPECT_NEAR(red.g, -0.13026f, 1e-5f);
    EXPECT_NEAR(red.b, -0.02400f, 1e-5f);
}

TEST_F(OcioManager, AFailedPairIsTriedAgainOnEveryRequest) {
    std::string log;
    // The handler holds a reference to the local log, so the previous handler must be restored
    // before this function returns.
    Norix::DebugLogger::Handler previous = Norix::DebugLogger::setHandler(
        [&log](const Norix::DebugLogger::Message& m) { log += m.text.toStdString() + "\n"; });
    {
        const Norix::OcioColorSpaceManager without(m_path);
        // "srgb" is not a colour space of the plain configuration, so the pair cannot be made and
        // the identity is returned.
        EXPECT_EQ(without.getTransform(id(u"ACEScg"), id(u"srgb"))->sourceSpace, id(u"identity"));
        EXPECT_EQ(without.getTransform(id(u"ACEScg"), id(u"srgb"))->sourceSpace, id(u"identity"));
    }
    Norix::DebugLogger::setHandler(std::move(previous));
    const std::string attempt = "cannot make the transform from \"ACEScg\" to \"srgb\"";
    const size_t first = log.find(attempt);
    // This has to stop the test on failure: npos + 1 wraps to 0, and the next search would then
    // start from the beginning as if a first match existed.
    ASSERT_NE(first, std::string::npos) << log;
    // A second message means that the failure was not remembered. Transforms that succeed are
    // kept, failed ones are not.
    EXPECT_NE(log.find(attempt, first + 1), std::string::npos) << "the second request was not tried: " << log;
    std::ofstream(m_dir / "config.ocio") << configWithSrgbAndXyz();
    const Norix::OcioColorSpaceManager with(m_path);
    // The same pair works once the configuration defines "srgb", so the failure above came from
    // the name alone.
    EXPECT_EQ(with.getTransform(id(u"ACEScg"), id(u"srgb"))->sourceSpace, id(u"ACEScg"));
}

TEST_F(OcioManager, DisplayViews) {
    const Norix::OcioColorSpaceManager m(m_path);
    const Norix::IViewTransform* view = m.getDisplayViewTransform(id(u"Gamma"), id(u"sRGB"), id(u"ACEScg"));
    // Views are kept like transforms: the same three names return the same object.
    EXPECT_EQ(view, m.getDisplayViewTransform(id(u"Gamma"), id(u"sRGB"), id(u"ACEScg")));
    const Rgb out = view->apply(Rgb{0.5f, 0.5f, 0.5f, 1});
    // The matrix rows sum to about 1, so grey 0.5 stays 0.5 in linear sRGB, and 0.5^(1 / 2.2) is
    // about 0.73. Without the encoding it would remain near 0.5 and fail.
    EXPECT_GT(out.g, 0.6f); // encoded
    // The display has no view called "Film", so the identity view is returned instead of a null
    // pointer.
    EXPECT_EQ(m.getDisplayViewTransform(id(u"Film"), id(u"sRGB"), id(u"ACEScg"))->view, id(u"identity"));
}

TEST_F(OcioManager, WholeImageThroughTheProcessor) {
    const Norix::OcioColorSpaceManager m(m_path);
    const auto t = m.getTransform(id(u"ACEScg"), id(u"Linear Rec.709 (sRGB)"));
    float pixels[12 * 4];
    // The values run through 0, 0.2, 0.4, 0.6 and 0.8. A period of 5 over 4 channels gives
    // neighbouring pixels different colours, so mixed-up pixels or channels would show.
    for (int i = 0; i < 48; ++i) pixels[i] = float(i % 5) * 0.2f;
    float expected[12 * 4];
    // Worked out before the image transform, which overwrites the pixels in place.
    for (int p = 0; p < 12; ++p) {
        const Rgb c = t->forward(Rgb{pixels[4 * p], pixels[4 * p + 1], pixels[4 * p + 2], pixels[4 * p + 3]});
        // The matrix has negative entries, so forward can go below 0. The image path clips colour
        // at 0 and leaves alpha as it was, and the expected values do the same.
        expected[4 * p] = std::max(c.r, 0.0f), expected[4 * p + 1] = std::max(c.g, 0.0f);
        expected[4 * p + 2] = std::max(c.b, 0.0f), expected[4 * p + 3] = pixels[4 * p + 3];
    }
    t->applyForwardTransform(Norix::ArrayView<uint8_t>(reinterpret_cast<uint8_t*>(pixels), sizeof pixels),
                             {{1, 12}, Norix::Image::PixelFormat::RgbaFloat}, Norix::Scheduler::getDefaultScheduler());
    // Exact equality: the whole-image path must give the same floats as converting pixel by pixel.
    for (int i = 0; i < 48; ++i) EXPECT_EQ(pixels[i], expected[i]) << i;
}

constexpr const char* kRefused = "Failed to initialize OCIO color space manager!";
constexpr const char* kLogged = "warning: The OpenColorIO configuration is refused: ";

/// The manager refuses with its own text; the reason it logs.
std::string refusalReason(const Norix::Io::Path& path) {
    std::string log;
    Norix::DebugLogger::Handler previous = Norix::DebugLogger::setHandler([&log](const Norix::DebugLogger::Message& m) {
        log += m.category.toStdString() + ": " + m.text.toStdString() + "\n";
    });
    // Stays in place if the constructor succeeds, so the comparison with kRefused then fails with
    // a readable text.
    std::string text = "no exception";
    try {
        Norix::OcioColorSpaceManager m(path);
    } catch (const Norix::Exception& e) {
        text = e.whatString().toStdString();
    }
    Norix::DebugLogger::setHandler(std::move(previous));
    EXPECT_EQ(text, kRefused);
    const size_t at = log.find(kLogged);
    // Reported without stopping, because a function that returns a value cannot use ASSERT; the
    // empty string returned below then fails the caller's own comparison.
    EXPECT_NE(at, std::string::npos) << "no reason logged: " << log;
    if (at == std::string::npos)
        return {};
    // The reason runs from the end of the prefix to the line break that the handler adds after
    // each message.
    const size_t start = at + std::string(kLogged).size();
    return log.substr(start, log.find('\n', start) - start);
}

TEST_F(OcioManager, UnreadableConfigurations) {
    EXPECT_EQ(refusalReason(Norix::Io::Path(Norix::String(u"/nonexistent/config.ocio"))),
              "\"/nonexistent/config.ocio\" is not a regular file");
    // A built-in configuration address of the library is refused as well. The returned reason is
    // dropped, but the helper still checks the exception text and that a reason was logged.
    refusalReason(Norix::Io::Path(Norix::String(u"ocio://default")));
}

// A configuration whose one extra space reads the file `src` names.
std::string configReading(const std::string& src) {
    // The name goes unquoted into the braces of a YAML mapping, so it must not contain a comma or
    // a brace.
    return std::string(kConfig) + "  - !<ColorSpace>\n    name: From file\n    encoding: scene-linear\n"
                                  "    from_scene_reference: !<FileTransform> {src: " + src + ", interpolation: linear}\n";
}

// For cases where the wording of the reason does not matter; the checks inside refusalReason still
// run.
void expectRefused(const Norix::Io::Path& path) { refusalReason(path); }

TEST_F(OcioManager, FileTransformsReadRegularFilesOnly) {
    // Opening a FIFO for reading waits until someone writes to it, and nobody does here, so a
    // manager that opened it would hang the test.
    ASSERT_EQ(::mkfifo((m_dir / "lut.fifo").c_str(), 0600), 0);
    // A two-entry table that maps 0 to 0 and 1 to 0.5, so white coming out as 0.5 proves that the
    // file was read. Its relative name is found in the configuration's folder.
    std::ofstream(m_dir / "half.cube") << "LUT_1D_SIZE 2\n0 0 0\n0.5 0.5 0.5\n";
    std::ofstream(m_dir / "config.ocio") << configReading("half.cube");
    {
        const Norix::OcioColorSpaceManager m(m_path);
        const Rgb out = m.getTransform(id(u"Linear Rec.709 (sRGB)"), id(u"From file"))->forward(Rgb{1, 1, 1, 1});
        EXPECT_NEAR(out.g, 0.5f, 1e-5f);
    }
    // A device that never ends and a FIFO that would block the reader: the
    // configuration is refused before the library opens either.
    for (const char* src : {"/dev/zero", "lut.fifo", "."}) {
        // Each pass overwrites the configuration. The last name, ".", is a directory and so not a
        // regular file either.
        std::ofstream(m_dir / "config.ocio") << configReading(src);
        SCOPED_TRACE(src);
        expectRefused(m_path);
    }
}

// A file transform naming 250 MB (sparse here) is refused at once with its
// size; a file of /proc that reports 0 bytes is refused too.
TEST_F(OcioManager, FileTransformsAreBoundedAndNamedInTheRefusal) {
    const std::filesystem::path big = m_dir / "zeros.cube";
    // Creates the file empty, since resize_file only works on one that exists.
    std::ofstream(big).close();
    std::filesystem::resize_file(big, 250000000);
    std::ofstream(m_dir / "config.ocio") << configReading("zeros.cube");
    const std::string reason = refusalReason(m_path);
    // Only the start and the end are compared, because the folder between them depends on the
    // machine and the process.
    EXPECT_TRUE(reason.starts_with("the file transform of colour space From file: \"")) << reason;
    EXPECT_TRUE(reason.ends_with("zeros.cube\" holds 250000000 bytes, more than the limit of 33554432 bytes"))
        << reason;
    // Both files report a size of 0, so a check of the size alone would let them through; it takes
    // an attempt to read to tell them from an empty file.
    for (const char* src : {"/proc/self/mem", "/proc/self/status"}) {
        SCOPED_TRACE(src);
        std::ofstream(m_dir / "config.ocio") << configReading(src);
        EXPECT_EQ(refusalReason(m_path), "the file transform of colour space From file: \"" + std::string(src) +
                                             "\" reports 0 bytes but does not read as empty");
    }
}

// A file within the bounds that the library cannot read: the transform is
// the identity, and the log says so with the library's reason.
TEST_F(OcioManager, TransformWhoseFileFailsToLoadIsLogged) {
    // The header is valid but a number is expected on the next line. The size check has no
    // objection, so the manager is constructed and the failure appears only when the transform is
    // made.
    std::ofstream(m_dir / "broken.cube") << "LUT_3D_SIZE 2\nnot a number\n";
    std::ofstream(m_dir / "config.ocio") << configReading("broken.cube");
    std::string log;
    Norix::DebugLogger::Handler previous = Norix::DebugLogger::setHandler(
        [&log](const Norix::DebugLogger::Message& m) { log += m.category.toStdString() + ": " + m.text.toStdString() + "\n"; });
    {
        const Norix::OcioColorSpaceManager m(m_path);
        const Rgb out = m.getTransform(id(u"Linear Rec.709 (sRGB)"), id(u"From file"))->forward(Rgb{0.25f, 1, 1, 1});
        // Exact equality shows that the colour came through untouched.
        EXPECT_EQ(out.r, 0.25f);
    }
    Norix::DebugLogger::setHandler(std::move(previous));
    // The search text stops after the colon, because what follows is the library's own wording.
    EXPECT_NE(log.find("warning: OpenColorIO cannot make the transform from \"Linear Rec.709 (sRGB)\" to "
                       "\"From file\", which stays the identity: "),
              std::string::npos)
        << log;
}

TEST_F(OcioManager, ConfigurationsAreBoundedBeforeTheyAreRead) {
    // The configuration itself a FIFO: refused at once, not waited on.
    ASSERT_EQ(::mkfifo((m_dir / "config.fifo").c_str(), 0600), 0);
    expectRefused(Norix::Io::Path(Norix::String::fromUtf8((m_dir / "config.fifo").string().c_str(), '?')));
    // The device reports no useful size and never ends, so reading until the end of the file would
    // not finish.
    expectRefused(Norix::Io::Path(Norix::String(u"/dev/zero")));
    // More colour spaces than the manager takes (the library needs seconds for some thousands).
    std::string many = kConfig;
    // Every entry is valid on its own and the text stays well below a megabyte, so it is the
    // number of spaces that leads to the refusal.
    for (int i = 0; i < 2100; ++i) {
        many += "  - !<ColorSpace> {name: space " + std::to_string(i) + ", encoding: scene-linear}\n";
    }
    std::ofstream(m_dir / "config.ocio") << many;
    expectRefused(m_path);
}

} // namespace
