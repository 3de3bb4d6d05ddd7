// Colour spaces: the built-in matrices, aliases, rendering-space changes,
// D65 normalisation, the single-colour conversions and the process-wide
// manager; whole-image conversion per pixel format.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "LibraryEnvironment.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/thread/Scheduler.h"
#include "Tintwork/colorManagement/BuiltInColorSpaceManager.h"
#include "Tintwork/colorManagement/ImageTransform.h"

namespace {

using Norix::ColorSpaceId;
using Norix::Rgb;

ColorSpaceId id(const char16_t* name) { return ColorSpaceId(Norix::String(name)); }

// Compares three channels and ignores the fourth lane, so a differing w goes unnoticed here.
void expectNear(const Rgb& a, const Rgb& b, float tolerance) {
    EXPECT_NEAR(a.r, b.r, tolerance);
    EXPECT_NEAR(a.g, b.g, tolerance);
    EXPECT_NEAR(a.b, b.b, tolerance);
}

// Reads the process-wide manager, so tests that install another one have to put a fresh built-in
// manager back.
TEST(ColorSpaces, DefaultManagerAfterLoad) {
    Norix::IColorSpaceManager* m = Norix::getColorSpaceManager();
    EXPECT_EQ(m->getShadingSpace(), id(u"srgb"));
    EXPECT_EQ(m->getRenderingSpace(), id(u"srgb"));
    EXPECT_EQ(ColorSpaceId::createFromEnum(Norix::ColorSpace::Xyz), id(u"CIE-XYZ D65"));
    const Rgb c{0.2f, 0.5f, 0.9f, 0};
    // Shading and rendering space are both sRGB here, so the conversions in either direction must
    // return the colour unchanged.
    const Norix::Spectrum s = Norix::shadingSpaceToReflectance(c);
    expectNear(Rgb{s.r, s.g, s.b, 0}, c, 1e-6f);
    expectNear(Norix::radianceToShadingSpace(Norix::Spectrum{0.2f, 0.5f, 0.9f, 0}), c, 1e-6f);
}

TEST(ColorSpaces, MatricesAndWhites) {
    const Norix::BuiltInColorSpaceManager m;
    const auto toAcescg = m.getTransform(id(u"srgb"), id(u"acescg"));
    // The cast is unchecked and relies on this manager handing out built-in transforms. It is
    // needed to reach the matrix; toAcescg keeps the object alive.
    const auto* builtIn = static_cast<const Norix::BuiltInColorSpaceTransform*>(toAcescg.get());
    EXPECT_NEAR(builtIn->forwardMatrix.at(0, 0), 0.613128f, 2e-5f);
    EXPECT_NEAR(builtIn->forwardMatrix.at(1, 1), 0.916356f, 2e-5f);
    EXPECT_NEAR(builtIn->forwardMatrix.at(2, 2), 0.869784f, 2e-5f);
    expectNear(m.getTransform(id(u"srgb"), id(u"srgb"))->forward(Rgb{0.3f, 0.6f, 0.9f, 7}), Rgb{0.3f, 0.6f, 0.9f, 0},
               1e-6f);
    EXPECT_EQ(toAcescg->forward(Rgb{1, 2, 3, 7}).w, 7.0f); // the fourth lane is copied
    // The D65 white point in XYZ must become sRGB white. The input is rounded to a few digits,
    // hence the wider tolerance.
    expectNear(m.getTransform(id(u"CIE-XYZ D65"), id(u"srgb"))->forward(Rgb{0.9505f, 1.0f, 1.089f, 0}),
               Rgb{1, 1, 1, 0}, 2e-3f);
    // Space names are case-sensitive, and an unknown one throws instead of falling back to a
    // default.
    EXPECT_THROW(m.getTransform(id(u"srgb"), id(u"SRGB")), Norix::Exception);
}

TEST(ColorSpaces, BitmapAliases) {
    const Norix::BuiltInColorSpaceManager m;
    struct Case {
        const char16_t* text;
        const char16_t* space;
    } cases[] = {
        {u"Utility - Linear - sRGB", u"srgb"}, {u"ACES - ACEScg", u"acescg"}, {u"Utility - Raw", u"raw"},
        {u"tex_lin_ap1_v2.exr", u"acescg"}, {u"", u"srgb"}, {u"nothing here", u"srgb"},
        {u"ACESCG", u"srgb"}, {u"srgb_raw", u"srgb"},
    };
    // An alias may sit inside a longer text, as "lin_ap1" does in the file name. Text without a
    // match gives srgb, and so does "ACESCG", because case counts. "srgb_raw" does not become raw
    // although it contains that word.
    for (const Case& c : cases) {
        EXPECT_EQ(m.getBitmapColorSpace(Norix::String(c.text)), id(c.space))
            << Norix::String(c.text).toUtf8('?').text();
    }
}

TEST(ColorSpaces, RenderingSpaceChangesAndUnknownSpaceChangesNothing) {
    Norix::BuiltInColorSpaceManager m;
    m.setRenderingColorSpace(id(u"acescg"));
    EXPECT_EQ(m.getRenderingSpace(), id(u"acescg"));
    // Compared exactly, so the factor must be this very float for acescg, not a nearly equal one.
    EXPECT_EQ(m.getNormalizationForD65Illuminant().r, 0.00828577671f);
    EXPECT_EQ(m.getRenderingToLinearSrgbTransform()->sourceSpace, id(u"acescg"));
    // These addresses are kept to be compared after the failed change: the manager must still hold
    // the same transform objects, not equal replacements.
    const Norix::IColorSpaceTransform* before = m.getXyzToRenderingSpaceTransform();
    const Norix::IColorSpaceTransform* shadingBefore = m.getXyzToShadingSpaceTransform();
    const Norix::IColorSpaceTransform* toSrgbBefore = m.getRenderingToLinearSrgbTransform();
    // Written out instead of using EXPECT_THROW because the message is checked too.
    try {
        m.setRenderingColorSpace(id(u"rec2020"));
        ADD_FAILURE() << "an unknown rendering space was taken";
    } catch (const Norix::Exception& e) {
        // The whole text is compared, including the path and the number in parentheses, so both
        // belong to the expected behaviour.
        EXPECT_STREQ(e.what(), "NORIX_STOP @ Tintwork/colorManagement/BuiltInColorSpaceManager(148)");
    }
    // The failed call must have no partial effect: space, transforms and normalisation all still
    // belong to acescg.
    EXPECT_EQ(m.getRenderingSpace(), id(u"acescg"));
    EXPECT_EQ(m.getXyzToRenderingSpaceTransform(), before);
    EXPECT_EQ(m.getXyzToShadingSpaceTransform(), shadingBefore);
    EXPECT_EQ(m.getRenderingToLinearSrgbTransform(), toSrgbBefore);
    EXPECT_EQ(m.getNormalizationForD65Illuminant().r, 0.00828577671f);
}

TEST(ColorSpaces, ReflectanceStaysWhiteInAnotherRenderingSpace) {
    auto m = Norix::makeSharedPtr<Norix::BuiltInColorSpaceManager>();
    Norix::setColorSpaceManager(m);
    EXPECT_EQ(Norix::getColorSpaceManager(), m.get());
    // The change is made after installation and through the local pointer; the free functions see
    // it because they use the same object.
    m->setRenderingColorSpace(id(u"acescg"));
    // A white reflectance has to stay 1, 1, 1 whatever the rendering space, or white surfaces
    // would take on a tint.
    const Norix::Spectrum white = Norix::shadingSpaceToReflectance(Rgb{1, 1, 1, 0});
    expectNear(Rgb{white.r, white.g, white.b, 0}, Rgb{1, 1, 1, 0}, 1e-5f);
    const Norix::Spectrum radiance = Norix::shadingSpaceToRadiance(Rgb{1, 1, 1, 0});
    // Radiance, unlike reflectance, is expected to equal the plain matrix result.
    const Rgb acesWhite = m->getTransform(id(u"srgb"), id(u"acescg"))->forward(Rgb{1, 1, 1, 0});
    expectNear(Rgb{radiance.r, radiance.g, radiance.b, 0}, acesWhite, 1e-6f);
    // Later tests in the process expect sRGB as the rendering space, so the changed manager must
    // not stay installed.
    Norix::setColorSpaceManager(Norix::makeSharedPtr<Norix::BuiltInColorSpaceManager>());
}

// A built-in manager that reports its destruction.
class WatchedManager final : public Norix::BuiltInColorSpaceManager {
public:
    // Keeps a reference to the caller's flag, which must therefore outlive the manager, including
    // any time the library holds it.
    explicit WatchedManager(bool& destroyed) : m_destroyed(destroyed) {}
    // Runs when the last shared pointer lets go, which makes the moment of release observable.
    ~WatchedManager() override { m_destroyed = true; }

private:
    bool& m_destroyed;
};

TEST(ColorSpaces, AnInstalledManagerReplacesThePreviousOneWhichGoesWithItsLastHolder) {
    bool firstGone = false, secondGone = false;
    {
        Norix::SharedPtr<Norix::IColorSpaceManager> first = Norix::makeSharedPtr<WatchedManager>(firstGone);
        Norix::setColorSpaceManager(first);
        EXPECT_EQ(Norix::getColorSpaceManager(), first.get());
        // Passed as a temporary, so the library becomes the sole holder of the second manager. The
        // first loses the library's hold but survives through the local pointer.
        Norix::setColorSpaceManager(Norix::makeSharedPtr<WatchedManager>(secondGone));
        EXPECT_NE(Norix::getColorSpaceManager(), first.get());
        EXPECT_FALSE(firstGone) << "still held here";
    }
    // Leaving the block released the last pointer to the first manager.
    EXPECT_TRUE(firstGone);
    EXPECT_FALSE(secondGone) << "the installed one is the library's";
    // Also needed for lifetime: the second manager writes to secondGone when destroyed, so it has
    // to go before this function's locals do.
    Norix::setColorSpaceManager(Norix::makeSharedPtr<Norix::BuiltInColorSpaceManager>());
    EXPECT_TRUE(secondGone) << "replaced and held by nobody else";
}

TEST(ColorSpaces, BlackBody) {
    // Adapting from a temperature to itself must change nothing, so each channel is 1.
    const Rgb same = Norix::getColorAdaptationShadingSpace(5000, 5000);
    EXPECT_FLOAT_EQ(same.r, 1.0f);
    EXPECT_FLOAT_EQ(same.g, 1.0f);
    EXPECT_FLOAT_EQ(same.b, 1.0f);
    const Rgb c = Norix::getBlackbodyColorShadingSpace(6500);
    // The colour is scaled so that its largest channel is exactly 1; the other two follow from the
    // temperature.
    EXPECT_EQ(std::max({c.r, c.g, c.b}), 1.0f);
}

struct ImageCase {
    const char* name;
    Norix::Image::PixelFormat format;
    // Selects the path through the conversion: 10 rows stay on the calling thread, 11 are split
    // into tasks.
    int32_t height;
};

// Carries no state of its own; each test gets its format and height from the parameter.
class WholeImage : public ::testing::TestWithParam<ImageCase> {};

// Every pixel of a whole-image conversion equals its single-colour form, by
// the calling thread (10 rows) or by tasks (11 rows).
TEST_P(WholeImage, EqualsPerPixelConversion) {
    const Norix::BuiltInColorSpaceManager m;
    const auto t = m.getTransform(id(u"srgb"), id(u"acescg"));
    const ImageCase c = GetParam();
    const Norix::Image::Descriptor descriptor{{7, c.height}, c.format};
    const int32_t bpp = Norix::Detail::pixelLayout(c.format).bytesPerPixel;
    // Rows are packed without padding. For rgb8 with 10 rows that is 7 * 10 * 3 = 210 bytes.
    std::vector<uint8_t> bytes(size_t(7 * c.height * bpp));
    // The pattern starts 11, 48, 85 and wraps at 256. As 37 is odd, each byte value occurs once in
    // any 256 consecutive bytes.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 37 + 11);
    // For this format the byte pattern is replaced by ordinary floats from 0 to 2 in steps of 1/8.
    if (c.format == Norix::Image::PixelFormat::RgbaFloat) {
        for (size_t i = 0; i < bytes.size() / 4; ++i) {
            const float v = float(i % 17) / 8.0f;
            std::memcpy(&bytes[i * 4], &v, 4);
        }
    }
    // The conversion works in place, so the input has to be saved first for the per-pixel
    // comparison.
    const std::vector<uint8_t> original = bytes;
    t->applyForwardTransform(Norix::ArrayView<uint8_t>(bytes), descriptor, Norix::Scheduler::getDefaultScheduler());
    const Norix::Detail::PixelLayout layout = Norix::Detail::pixelLayout(c.format);
    for (size_t p = 0; p < bytes.size(); p += size_t(bpp)) {
        // Starts as the original pixel's bytes, is read as a colour, and is then overwritten with
        // the converted one.
        std::vector<uint8_t> expected(original.begin() + long(p), original.begin() + long(p) + bpp);
        const Rgb in = Norix::Detail::readPixel(expected.data(), c.format, layout);
        Rgb out = t->forward(in);
        Norix::Detail::writePixel(expected.data(), c.format, layout, out, in);
        // Compared byte for byte without tolerance, so the whole-image path must use the same
        // arithmetic and rounding as the single-colour path.
        ASSERT_EQ(0, std::memcmp(expected.data(), &bytes[p], size_t(bpp))) << "pixel " << p / size_t(bpp);
    }
}

// GoogleTest accepts letters, digits and underscores in these names and needs them unique; the
// number at the end is the row count.
INSTANTIATE_TEST_SUITE_P(Formats, WholeImage,
                         ::testing::Values(ImageCase{"rgb8_10", Norix::Image::PixelFormat::RgbByte, 10},
                                           ImageCase{"rgba8_11", Norix::Image::PixelFormat::RgbaByte, 11},
                                           ImageCase{"rgbFloat_10", Norix::Image::PixelFormat::RgbFloat, 10},
                                           ImageCase{"rgbaFloat_11", Norix::Image::PixelFormat::RgbaFloat, 11},
                                           ImageCase{"rgbe_11", Norix::Image::PixelFormat::Rgbe, 11},
                                           ImageCase{"rgb16_10", Norix::Image::PixelFormat::RgbShort, 10},
                                           ImageCase{"rgba16_11", Norix::Image::PixelFormat::RgbaShort, 11}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WholeImageValues, TruncationSaturationRgbeAndAlpha) {
    const Norix::BuiltInColorSpaceManager m;
    const auto identity = m.getTransform(id(u"srgb"), id(u"srgb"));
    const auto toXyz = m.getTransform(id(u"srgb"), id(u"CIE-XYZ D65"));
    Norix::Scheduler& scheduler = Norix::Scheduler::getDefaultScheduler();
    uint8_t rgba[4] = {200, 0, 255, 77};
    // 0.003921569 is 1/255, so the byte 200 becomes about 0.784 before the matrix is applied.
    const Rgb converted = toXyz->forward(Rgb{200 * 0.003921569f, 0, 1, 0});
    toXyz->applyForwardTransform(Norix::ArrayView<uint8_t>(rgba), {{1, 1}, Norix::Image::PixelFormat::RgbaByte}, scheduler);
    EXPECT_EQ(rgba[0], uint8_t(converted.r * 255.0f)); // truncated, not rounded
    // Confirms that the sample can tell the two apart: with a fraction above one half, rounding
    // would give the next higher byte.
    EXPECT_GT(converted.r * 255.0f - float(rgba[0]), 0.5f);
    // X alone, without Y and Z, lies outside the sRGB gamut. Red comes to about 826 after scaling,
    // which must stop at 255 and not wrap round to 58.
    uint8_t outside[3] = {255, 0, 0};
    m.getTransform(id(u"CIE-XYZ D65"), id(u"srgb"))
        ->applyForwardTransform(Norix::ArrayView<uint8_t>(outside), {{1, 1}, Norix::Image::PixelFormat::RgbByte}, scheduler);
    EXPECT_EQ(outside[0], 255); // 3.24 saturates
    EXPECT_EQ(outside[1], 0);   // -0.97 saturates
    // Alpha is not colour and passes through unchanged.
    EXPECT_EQ(rgba[3], 77);
    // An exponent byte of 0 means black in RGBE whatever the other three bytes hold, so the result
    // is written as four zeros.
    uint8_t rgbe[4] = {10, 20, 30, 0};
    identity->applyForwardTransform(Norix::ArrayView<uint8_t>(rgbe), {{1, 1}, Norix::Image::PixelFormat::Rgbe}, scheduler);
    EXPECT_EQ(rgbe[0] | rgbe[1] | rgbe[2] | rgbe[3], 0);
    // Floats have no upper limit: 2.5 and the alpha of 3.25 are kept, while the negative blue is
    // raised to 0.
    float pixel[4] = {2.5f, 0.5f, -1.0f, 3.25f};
    identity->applyForwardTransform(Norix::ArrayView<uint8_t>(reinterpret_cast<uint8_t*>(pixel), 16),
                                    {{1, 1}, Norix::Image::PixelFormat::RgbaFloat}, scheduler);
    EXPECT_NEAR(pixel[0], 2.5f, 1e-6f);
    EXPECT_EQ(pixel[2], 0.0f);
    EXPECT_EQ(pixel[3], 3.25f);
}

TEST(WholeImageValues, BufferSmallerThanTheDescriptorIsRefused) {
    const Norix::BuiltInColorSpaceManager m;
    const auto t = m.getTransform(id(u"srgb"), id(u"acescg"));
    // One byte short: 4 * 4 pixels of 3 bytes need 48, and the buffer has 47.
    std::vector<uint8_t> bytes(4 * 4 * 3 - 1, 128);
    const std::vector<uint8_t> before = bytes;
    EXPECT_THROW(t->applyForwardTransform(Norix::ArrayView<uint8_t>(bytes), {{4, 4}, Norix::Image::PixelFormat::RgbByte},
                                          Norix::Scheduler::getDefaultScheduler()),
                 Norix::Exception);
    // The size must be checked before the first pixel is written, so a refused buffer keeps its
    // content.
    EXPECT_EQ(bytes, before);
}

} // namespace
