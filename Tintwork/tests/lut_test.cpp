// The LUT object: results, opacity, gamma and log encodings, the inverse,
// and the cache (its key follows the file and the settings).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "LibraryEnvironment.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/VirtualFileSystem.h"
#include "NorixLib/testing/CNumbers.h"
#include "Tintwork/colorMappingOperators/Lut.h"

namespace {

using Norix::Lut;
using Norix::Rgb;
using Params = Norix::Lut::Params;

// The raw value adds up as 1 + 4 + 8 + 16. Bit 2, left out here, turns on the log encoding;
// LogEncodingBeforeTheTables sets it through 1 | 2 | 8.
constexpr auto kDefault = Norix::Flags<Params>::fromRaw(29); // Enabled, ApplyGamma, BuildInverse, ParallelizeParsing

// Each test gets an empty folder and an empty table cache. Tests write small table files there,
// load them through load(), and compare map and unmap with values worked out from the curve that
// filled the file.
class LutFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time out of each other's folders.
        // Tests of one process use the same name in turn, so TearDown has to remove the folder
        // before the next SetUp.
        m_dir = std::filesystem::temp_directory_path() / ("tintwork_lut_" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
        // The cache belongs to the process, not to a Lut, so entries outlive the test that made
        // them. The tests that compare lutCacheSize() with 1, 2 and 3 count from this empty state.
        Norix::clearLutCache();
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Writing to a name already in use replaces its contents, which the cache test needs for its
    // edit in place. The stream is a temporary: it is flushed and closed at the end of its
    // statement, so the returned path names a complete file.
    Norix::Io::Path write(const std::string& name, const std::string& text) {
        const std::filesystem::path file = m_dir / name;
        std::ofstream(file, std::ios::binary) << text;
        return Norix::Io::Path(Norix::String::fromUtf8(file.string().c_str(), '?'));
    }
    // Builds the text of a cube table with n samples per axis, each channel passed through the
    // curve on its own. n must be at least 2, since the grid position is divided by n - 1: for n =
    // 3 the positions are 0, 0.5 and 1, and 27 sample lines follow the size line.
    static std::string cube(int n, float (*curve)(float)) {
        std::string text = "LUT_3D_SIZE " + std::to_string(n) + "\n";
        // Red is the innermost loop because the reader expects red to vary fastest. With blue
        // innermost, a table of equal curves would still load, but with red and blue swapped.
        for (int b = 0; b < n; ++b)
            for (int g = 0; g < n; ++g)
                for (int r = 0; r < n; ++r)
                    text += NorixTest::fixedText(curve(float(r) / float(n - 1))) + " " +
                            NorixTest::fixedText(curve(float(g) / float(n - 1))) + " " +
                            NorixTest::fixedText(curve(float(b) / float(n - 1))) + "\n";
        return text;
    }
    std::filesystem::path m_dir;
};

float same(float x) { return x; }
// Keeps 0 and 1 in place and raises everything between them: 0.5 becomes about 0.616. A test can
// therefore tell a mapped colour from one passed through.
float brighter(float x) { return std::pow(x, 0.7f); }

Lut::Result load(Lut& lut, const Norix::Io::Path& path, Norix::Flags<Params> flags = kDefault, float opacity = 1.0f,
                 float gamma = 2.2f) {
    // The empty last argument names no file system of its own, so these tests read real files; the
    // LutDevice test passes a FailingDevice in that place.
    return lut.initialize(path, opacity, flags, gamma, {});
}

TEST_F(LutFile, Results) {
    // The upper-case extension is deliberate: the extension is matched without regard to case. The
    // same text under "a.lut" is refused, so the name decides the format, not the contents.
    const Norix::Io::Path good = write("a.CUBE", cube(3, same));
    const Norix::Io::Path other = write("a.lut", cube(3, same));
    // One sample line where a size of 3 asks for 27.
    const Norix::Io::Path broken = write("b.cube", "LUT_3D_SIZE 3\n0 0 0\n");
    struct Case {
        Norix::Io::Path path;
        Lut::Result result;
        bool enabled;
    } cases[] = {
        {Norix::Io::Path(), Lut::Result::Success, false},
        {good, Lut::Result::Success, true},
        {other, Lut::Result::UnsupportedFormat, false},
        {broken, Lut::Result::NonStandardFormat, false},
        {Norix::Io::Path(Norix::String::fromUtf8((m_dir / "missing.cube").string().c_str(), '?')),
         Lut::Result::ReadError, false}, // no identity: nothing to open
    };
    // An empty path is the one case where Success goes with a LUT that is off, so callers can't
    // take Success to mean that tables are loaded.
    for (const Case& c : cases) {
        Lut lut;
        EXPECT_EQ(load(lut, c.path), c.result) << c.path.genericStr().toUtf8('?').text();
        EXPECT_EQ(lut.flags.has(Params::Enabled), c.enabled);
        const Rgb in{0.3f, 0.5f, 0.7f, 1};
        // A disabled LUT hands the colour back untouched in both directions, so exact equality is
        // right here and no tolerance is needed.
        if (!c.enabled) {
            EXPECT_EQ(lut.map(in), in);
            EXPECT_EQ(lut.unmap(in), in);
        }
    }
}

// A 3D size above 850 is too large for the inverse: refused at the size
// line, before any sample; without the inverse the size is only checked
// against the samples that follow.
TEST_F(LutFile, ATableTooLargeForItsInverseIsRefusedAtItsSize) {
    auto withoutInverse = kDefault;
    withoutInverse.set(Params::BuildInverse, false);
    // Two limits meet here. 850 passes the size line and fails only for want of its 614125000
    // samples. 1290 cubed is 2146689000, which still fits a signed 32-bit count, so the inverse
    // limit answers with TooLarge. 1291 cubed is 2151685171, which doesn't fit, so the reader
    // refuses the size first and the result is NonStandardFormat even with the inverse asked for.
    const struct {
        const char* text;
        Norix::Flags<Params> flags;
        Lut::Result result;
    } cases[] = {
        {"LUT_3D_SIZE 851\n", kDefault, Lut::Result::TooLarge},
        {"LUT_3D_SIZE 851\n0 0 0\n", kDefault, Lut::Result::TooLarge},
        {"LUT_3D_SIZE 1290\n", kDefault, Lut::Result::TooLarge},
        {"LUT_3D_SIZE 851\n0 0 0\n", withoutInverse, Lut::Result::NonStandardFormat},
        {"LUT_3D_SIZE 850\n0 0 0\n", kDefault, Lut::Result::NonStandardFormat},
        {"LUT_3D_SIZE 1291\n", kDefault, Lut::Result::NonStandardFormat},
    };
    for (const auto& c : cases) {
        Lut lut;
        EXPECT_EQ(load(lut, write("big.cube", c.text), c.flags), c.result) << c.text;
        EXPECT_FALSE(lut.flags.has(Params::Enabled));
        // Every turn rewrites the same file name, so the cache is emptied to keep one row's
        // outcome from answering for the next.
        Norix::clearLutCache();
    }
}

TEST_F(LutFile, EmptyThreeDlStaysDisabled) {
    Lut lut;
    // The extension is accepted, so the refusal comes from the reader, which finds no samples at
    // all.
    EXPECT_EQ(load(lut, write("empty.3dl", "")), Lut::Result::NonStandardFormat);
    EXPECT_FALSE(lut.flags.has(Params::Enabled));
}

TEST_F(LutFile, OnlyRegularFilesOpen) {
    // A FIFO would block the load until a writer came; a link to a device
    // would be read for ever. Both are refused before anything is opened.
    ASSERT_EQ(::mkfifo((m_dir / "pipe.cube").c_str(), 0600), 0);
    // The link has a valid table extension, so only a check of what it points to can refuse it.
    // TearDown removes the link itself and doesn't follow it.
    std::filesystem::create_symlink("/dev/zero", m_dir / "zero.cube");
    for (const char* name : {"pipe.cube", "zero.cube"}) {
        Lut lut;
        const Norix::Io::Path path(Norix::String::fromUtf8((m_dir / name).string().c_str(), '?'));
        // These names exist but aren't regular files, which gives FileNotFound; a name that
        // doesn't exist gives ReadError, as the Results test shows.
        EXPECT_EQ(load(lut, path), Lut::Result::FileNotFound) << name;
        EXPECT_FALSE(lut.flags.has(Params::Enabled));
    }
}

TEST_F(LutFile, HugeSamplesStayFiniteUnderGamma) {
    // 1e38 to the power 1.1 is no float: the resampled tables are held below
    // the square root of the largest float, so map's result stays finite.
    std::string oneD = "LUT_1D_SIZE 2\n0 0 0\n1e38 1e38 1e38\n";
    std::string threeD = "LUT_3D_SIZE 2\n";
    for (int i = 0; i < 8; ++i) threeD += "1e38 1e38 1e38\n";
    // substr(14) cuts off the 14 characters of "LUT_3D_SIZE 2" and its line end, leaving the eight
    // sample lines. The third text thus declares both sizes first, then gives two 1D samples and
    // eight 3D samples.
    for (const std::string& text : {oneD, threeD, "LUT_1D_SIZE 2\nLUT_3D_SIZE 2\n0 0 0\n1 1 1\n" + threeD.substr(14)}) {
        Lut lut;
        ASSERT_EQ(load(lut, write("huge.cube", text)), Lut::Result::Success) << text;
        // Opacity 0 is no shortcut for this check: in a linear blend an infinite table value times
        // 0 is NaN, not 0. The opacity is set on the loaded object, as it is applied in map and
        // not built into the tables.
        for (float opacity : {0.0f, 1.0f}) {
            lut.opacity = opacity;
            const Rgb out = lut.map(Rgb{0.5f, 0.9f, 1.0f, 1});
            EXPECT_TRUE(std::isfinite(out.r) && std::isfinite(out.g) && std::isfinite(out.b)) << text << opacity;
        }
        // The three texts are written to one name in quick succession; without this a later text
        // could be answered with the tables of an earlier one.
        Norix::clearLutCache();
    }
}

TEST_F(LutFile, OpacityBlendsWithTheInput) {
    const Norix::Io::Path path = write("bright.cube", cube(17, brighter));
    const Rgb in{0.25f, 0.5f, 0.75f, 1};
    Lut full, none, half;
    ASSERT_EQ(load(full, path), Lut::Result::Success);
    ASSERT_EQ(load(none, path, kDefault, 0.0f), Lut::Result::Success);
    ASSERT_EQ(load(half, path, kDefault, 0.5f), Lut::Result::Success);
    // With no weight on the table the input must come back bit for bit, without rounding from a
    // trip through gamma and back.
    EXPECT_EQ(none.map(in), in);
    const Rgb f = full.map(in), h = half.map(in);
    // Half opacity is the plain midpoint of input and full result: were the full result 0.7 for an
    // input of 0.5, this would expect 0.6. The blend therefore happens after the result is back in
    // the space of the input.
    EXPECT_NEAR(h.g, 0.5f * (in.g + f.g), 1e-6f);
    // Without this, a table that changed nothing would satisfy the midpoint check too.
    EXPECT_GT(f.g, in.g);
}

TEST_F(LutFile, UnmapInvertsMapUnderGammaAndWithout) {
    const Norix::Io::Path path = write("bright.cube", cube(33, brighter));
    // 9 is Enabled and BuildInverse, so the second turn drops the gamma step but keeps the inverse
    // that unmap needs.
    for (const auto flags : {kDefault, Norix::Flags<Params>::fromRaw(9)}) {
        Lut lut;
        ASSERT_EQ(load(lut, path, flags), Lut::Result::Success);
        for (const Rgb in : {Rgb{0.2f, 0.4f, 0.6f, 0}, Rgb{0.7f, 0.1f, 0.5f, 0}}) {
            // The tolerance of 0.02 is less than one grid step of the 33-sample table, 1/32 or
            // about 0.031. An inverse that merely picked the nearest grid point's neighbour would
            // miss it.
            const Rgb back = lut.unmap(lut.map(in));
            EXPECT_NEAR(back.r, in.r, 0.02f) << flags.raw();
            EXPECT_NEAR(back.g, in.g, 0.02f) << flags.raw();
            EXPECT_NEAR(back.b, in.b, 0.02f) << flags.raw();
        }
    }
}

TEST_F(LutFile, LogEncodingBeforeTheTables) {
    const Norix::Io::Path path = write("same.cube", cube(33, same));
    Lut lut;
    // Bit 2 selects the log encoding and ApplyGamma is left out. As the table is the identity, map
    // returns the encoded value itself: black lands at about 0.093 and 1 at about 0.670.
    ASSERT_EQ(load(lut, path, Norix::Flags<Params>::fromRaw(1 | 2 | 8)), Lut::Result::Success);
    EXPECT_NEAR(lut.map(Rgb{0, 0, 0, 0}).r, 0.092886f, 1e-5f);
    EXPECT_NEAR(lut.map(Rgb{1, 1, 1, 0}).r, 0.669754f, 1e-5f);
    EXPECT_NEAR(lut.unmap(Rgb{0.092886f, 0.092886f, 0.092886f, 0}).r, 0.0f, 0.02f);
    // The tolerance is wider than at black because a log curve is flatter at the bright end: the
    // same small error in the encoded value becomes a larger one after decoding.
    EXPECT_NEAR(lut.unmap(Rgb{0.669754f, 0.669754f, 0.669754f, 0}).r, 1.0f, 0.05f);
}

TEST_F(LutFile, DisableAndEnableAgainFromTheCache) {
    const Norix::Io::Path path = write("bright.cube", cube(9, brighter));
    Lut lut;
    ASSERT_EQ(load(lut, path), Lut::Result::Success);
    const Rgb in{0.3f, 0.3f, 0.3f, 0};
    const Rgb mapped = lut.map(in);
    lut.disable();
    EXPECT_EQ(lut.map(in), in);
    // Loading with unchanged settings brings the tables back. The colour must match exactly, and
    // the count of one entry shows that the second load added nothing to the cache.
    ASSERT_EQ(load(lut, path, kDefault, 1.0f), Lut::Result::Success);
    EXPECT_EQ(lut.map(in), mapped);
    EXPECT_EQ(Norix::lutCacheSize(), 1u);
}

TEST_F(LutFile, CacheKeyFollowsSettingsAndFileContents) {
    const Norix::Io::Path path = write("k.cube", cube(9, same));
    const Rgb in{0.3f, 0.3f, 0.3f, 0};
    Lut first;
    ASSERT_EQ(load(first, path), Lut::Result::Success);
    Lut otherOpacity;
    ASSERT_EQ(load(otherOpacity, path, kDefault, 0.5f), Lut::Result::Success);
    EXPECT_EQ(Norix::lutCacheSize(), 1u); // opacity is applied, not built in
    Lut otherGamma;
    // Only the gamma differs, 1.0 against 2.2. It is built into the resampled tables, so it needs
    // an entry of its own.
    ASSERT_EQ(load(otherGamma, path, kDefault, 1.0f, 1.0f), Lut::Result::Success);
    EXPECT_EQ(Norix::lutCacheSize(), 2u);
    Lut noInverse;
    // 1 | 4 is Enabled and ApplyGamma: against the default it drops BuildInverse and
    // ParallelizeParsing together.
    ASSERT_EQ(load(noInverse, path, Norix::Flags<Params>::fromRaw(1 | 4)), Lut::Result::Success);
    EXPECT_EQ(Norix::lutCacheSize(), 3u);

    // The file edited in place: the next load reads the new tables.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The pause before this gives the rewritten file a later modification time, so that the load
    // can tell it from the file already cached under this path.
    write("k.cube", cube(9, brighter));
    Lut edited;
    ASSERT_EQ(load(edited, path), Lut::Result::Success);
    // The first object is mapped after the edit and still answers with the identity, so a loaded
    // LUT keeps its tables. A power curve gives the same result with or without gamma around it:
    // 0.3 to the power 0.7 is about 0.43, well clear of the margin.
    EXPECT_GT(edited.map(in).r, first.map(in).r + 0.05f);
}

TEST_F(LutFile, EqualityComparesFlagsOpacityAndPath) {
    const Norix::Io::Path path = write("e.cube", cube(3, same));
    Lut a, b;
    load(a, path);
    load(b, path);
    EXPECT_TRUE(a == b);
    b.opacity = NAN;
    // A NaN opacity counts as equal to 1: comparisons with NaN are false, so no difference above a
    // limit is ever found.
    EXPECT_TRUE(a == b);
    b.opacity = 0.5f;
    EXPECT_FALSE(a == b);
}

/// A file system of one ".cube" file whose device fails after its first bytes.
class FailingDevice : public Norix::Io::IVirtualFileSystem {
public:
    explicit FailingDevice(std::string text) : m_text(std::move(text)) {}
    Norix::AutoPtr<Norix::Io::SeekableBinaryInputStream> openForReading(const Norix::Io::Path&) const override {
        return Norix::AutoPtr<Norix::Io::SeekableBinaryInputStream>(new Stream(m_text.data(), int64_t(m_text.size())));
    }
    bool fileExists(const Norix::Io::Path&) const override { return true; }
    // The device must give an identity. Without one the load would end in ReadError before opening
    // anything, and the test would pass without reading a byte.
    Norix::Optional<Norix::Io::FileId> fileId(const Norix::Io::Path&) const override {
        return Norix::Io::FileId::createSystemId(0x7e57, 0xfa11);
    }
    // The size is the full length of the text, so nothing looks wrong until the read itself fails.
    Norix::Optional<int64_t> fileSize(const Norix::Io::Path&) const override { return int64_t(m_text.size()); }
    Norix::Optional<Norix::Io::TimeStamp> getFileTimeStamp(const Norix::Io::Path&, Norix::Io::TimeStampType) const override {
        return {};
    }
    Norix::Stack<Norix::Io::Path> getFiles(const Norix::Io::Path&, Norix::Flags<Norix::Io::GetFiles>,
                                           Norix::ArrayView<const Norix::String>) const override {
        return {};
    }
    Norix::Io::FileId getVfsId() const override { return Norix::Io::FileId::createSystemId(0x7e57, 0); }

private:
    struct Stream : Norix::Io::MemoryInputStream {
        using MemoryInputStream::MemoryInputStream;
        // The position is tested before the read. A call that starts at 0 may deliver bytes beyond
        // 24, and it is the next call that throws.
        int64_t readImpl(void* dst, int64_t n) override {
            if (tellg() >= 24) {
                throw Norix::Exception(u"The device failed.");
            }
            return MemoryInputStream::readImpl(dst, n);
        }
    };
    std::string m_text;
};

TEST(LutDevice, AStreamThatFailsPartWayIsAReadError) {
    std::string text = "LUT_3D_SIZE 2\n";
    for (int i = 0; i < 8; ++i) text += "0.5 0.5 0.5\n";
    Lut lut;
    // Starts as Success so that an exception, which would skip the assignment, also fails the
    // check on the result below.
    Lut::Result result = Lut::Result::Success;
    // The stream reports failure by throwing; initialize has to turn that into a result and let
    // nothing escape to its caller.
    EXPECT_NO_THROW(result = lut.initialize(Norix::Io::Path(Norix::String(u"/device/a.cube")), 1.0f, kDefault, 2.2f,
                                            Norix::makeSharedPtr<FailingDevice>(text)));
    EXPECT_EQ(result, Lut::Result::ReadError);
    const Rgb c{0.25f, 0.5f, 0.75f, 0};
    EXPECT_EQ(lut.map(c).r, c.r) << "a failed load leaves the LUT off";
}

} // namespace
