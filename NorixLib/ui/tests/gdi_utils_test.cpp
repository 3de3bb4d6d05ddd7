#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>

#include "NorixLib/platform/ModuleResources.h"
#include "NorixLib/ui/GdiUtils.h"
#include "NorixLib/testing/platform/RunsWithin.h"

using namespace Norix;
using GdiUtils::Bitmap;

namespace {

// A 2 x 1 PNG (RGBA): an opaque red pixel, then a fully transparent green one.
const uint8_t kTwoPixels[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0xf4, 0x22, 0x7f, 0x8a, 0x00, 0x00, 0x00,
    0x0f, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x08, 0x19, 0x00, 0x0f, 0xf9,
    0x02, 0xfe, 0x2d, 0x47, 0x81, 0xf4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
const uint8_t kNotAnImage[] = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
// The header of a PNG that claims 65535 x 65535 pixels, and nothing after it.
const uint8_t kHugeHeader[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49,
                               0x48, 0x44, 0x52, 0x00, 0x00, 0xff, 0xff, 0x00, 0x00, 0xff, 0xff, 0x08, 0x06,
                               0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// One deflated grey row behind headers that claim 16384 x 16384 and
// 2^31 - 1 x 1 pixels (805 MB and 6 GB of RGB bytes, from 67 bytes).
const uint8_t kClaims16k[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x40, 0x00, 0x00, 0x00, 0x40, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x8c, 0xa3, 0x4f, 0x58, 0x00, 0x00, 0x00,
    0x0a, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x60, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x48, 0xaf, 0xa4,
    0x71, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
const uint8_t kClaimsWidest[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x7f, 0xff,
    0xff, 0xff, 0x00, 0x00, 0x00, 0x01, 0x08, 0x00, 0x00, 0x00, 0x00, 0x85, 0x5d, 0x6c, 0x01, 0x00, 0x00, 0x00,
    0x0a, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x60, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x48, 0xaf, 0xa4,
    0x71, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
// A 4096 x 4096 1-bit grey header, one deflated row and 2.2 KB of text:
// enough bytes for the image's 2.1 MB of rows, so only the 48 MB bitmap
// decides.
const uint8_t kHeader4k[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
                             0x44, 0x52, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x10, 0x00, 0x01, 0x00, 0x00, 0x00,
                             0x00, 0xda, 0xd8, 0x19, 0xba, 0x00, 0x00, 0x00, 0x0e, 0x49, 0x44, 0x41, 0x54, 0x78,
                             0x9c, 0x63, 0x60, 0x18, 0x05, 0x23, 0x1a, 0x00, 0x00, 0x02, 0x01, 0x00, 0x01, 0xc1,
                             0xa4, 0x0c, 0x08};
constexpr size_t kTextBytes = 2200;
// A tEXt chunk: "Comment", a zero and kTextBytes of 'x', then its checksum.
uint8_t g_padded4k[sizeof kHeader4k + 12 + 8 + kTextBytes + 12];

void makePadded4k() {
    uint8_t* at = g_padded4k;
    auto put = [&](const void* bytes, size_t size) { at = static_cast<uint8_t*>(std::memcpy(at, bytes, size)) + size; };
    const uint8_t textHead[] = {0x00, 0x00, 0x08, 0xa0, 't', 'E', 'X', 't', 'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
    const uint8_t textCrcAndEnd[] = {0xb3, 0x92, 0xc7, 0x60, 0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};
    put(kHeader4k, sizeof kHeader4k);
    put(textHead, sizeof textHead);
    std::memset(at, 'x', kTextBytes);
    at += kTextBytes;
    put(textCrcAndEnd, sizeof textCrcAndEnd);
}

using Norix::Testing::kSanitized;
using Norix::Testing::runsWithin;

NORIX_FILE_RESOURCE(twoPixels, u"#101", kTwoPixels);
NORIX_FILE_RESOURCE(notAnImage, u"#102", kNotAnImage);
NORIX_FILE_RESOURCE(hugeHeader, u"#103", kHugeHeader);
NORIX_FILE_RESOURCE(claims16k, u"#104", kClaims16k);
NORIX_FILE_RESOURCE(claimsWidest, u"#105", kClaimsWidest);

Bitmap checker() {
    Bitmap bitmap(2, 2);
    bitmap.at(0, 0) = {255, 0, 0};
    bitmap.at(1, 0) = {0, 255, 0};
    bitmap.at(0, 1) = {0, 0, 255};
    bitmap.at(1, 1) = {255, 255, 255};
    return bitmap;
}

} // namespace

TEST(GdiUtils, ResourceBitmapsAreDecodedOverTheBackground) {
    const RgbBytes blue{0, 0, 255};
    AutoPtr<Bitmap> bitmap = GdiUtils::loadBitmapFromResource(101, "", blue);
    ASSERT_TRUE(bitmap);
    ASSERT_EQ(bitmap->width, 2);
    ASSERT_EQ(bitmap->height, 1);
    EXPECT_EQ(bitmap->at(0, 0), (RgbBytes{255, 0, 0}));
    EXPECT_EQ(bitmap->at(1, 0), blue); // transparent: the background shows
    // Only the low 16 bits name the resource.
    EXPECT_TRUE(GdiUtils::loadBitmapFromResource(0x10000u + 101, "", blue));
    for (uint32_t id : {100u, 102u, 103u}) { // none, not an image, a header without its pixels
        EXPECT_FALSE(GdiUtils::loadBitmapFromResource(id, "", blue)) << id;
    }
}

TEST(GdiUtils, ResourceSizesAreBoundByTheBytesAndTheBitmapsStorage) {
    makePadded4k();
    const Platform::Detail::FileResourceRegistration padded4k(u"#106", g_padded4k, int64_t(sizeof g_padded4k));
    struct Case {
        uint32_t id;
        int64_t headroom;
    };
    const Case cases[] = {
        {104, int64_t(100) << 20}, // 16384 x 16384 from 67 bytes: more than they can inflate to
        {105, int64_t(100) << 20}, // 2^31 - 1 x 1
        {106, int64_t(32) << 20},  // enough bytes, but no room for the bitmap: refused, not thrown
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(runsWithin(c.headroom, [&] { return !GdiUtils::loadBitmapFromResource(c.id, "", RgbBytes{}); }))
            << c.id;
    }
    // The same limit leaves room for a small image.
    EXPECT_TRUE(runsWithin(int64_t(32) << 20, [] { return bool(GdiUtils::loadBitmapFromResource(101, "", RgbBytes{})); }));
}

TEST(GdiUtils, BitmapsAreStretchedWithAveraging) {
    const Bitmap source = checker();
    Bitmap large(4, 4);
    GdiUtils::drawBitmap(large, source, GdiRect{0, 0, 4, 4});
    EXPECT_EQ(large.at(1, 1), source.at(0, 0));
    EXPECT_EQ(large.at(2, 1), source.at(1, 0));
    EXPECT_EQ(large.at(3, 3), source.at(1, 1));

    // Shrunk to one pixel: the average of all four.
    Bitmap one(1, 1);
    GdiUtils::drawBitmap(one, source, GdiRect{0, 0, 1, 1});
    EXPECT_EQ(one.at(0, 0), (RgbBytes{128, 128, 128}));

    // A source rectangle picks the part drawn; parts outside the target are left out.
    Bitmap target(2, 2, RgbBytes{9, 9, 9});
    GdiUtils::drawHdc(target, source, GdiRect{1, 1, 3, 3}, GdiRect{1, 1, 2, 2});
    EXPECT_EQ(target.at(1, 1), source.at(1, 1));
    EXPECT_EQ(target.at(0, 0), (RgbBytes{9, 9, 9}));

    // Empty or outside rectangles draw nothing.
    const Bitmap before = target;
    GdiUtils::drawHdc(target, source, GdiRect{0, 0, 2, 2}, GdiRect{1, 1, 3, 3});
    GdiUtils::drawBitmap(target, source, GdiRect{2, 0, 1, 2});
    GdiUtils::drawBitmap(target, Bitmap(), GdiRect{0, 0, 2, 2});
    EXPECT_EQ(target.pixels, before.pixels);
}

TEST(GdiUtils, FontsAreTheControlsDescriptions) {
    AutoPtr<WinApi::FontDescription> font = GdiUtils::createFont(-12, 700, String(u"DejaVu Sans"));
    EXPECT_EQ(font->height, -12);
    EXPECT_EQ(font->weight, 700);
    EXPECT_EQ(font->faceName.toStdString(), "DejaVu Sans");
    EXPECT_TRUE(GdiUtils::createFont(10, 400, String())->faceName.isEmpty()); // the renderer chooses
}
