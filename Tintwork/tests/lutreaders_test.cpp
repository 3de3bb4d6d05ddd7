// The ".cube" and ".3dl" readers: grammar, sizes, domains and results.

#include <gtest/gtest.h>

#include <string>

#include "NorixLib/io/MemoryStream.h"
#include "Tintwork/colorMappingOperators/LutReaders.h"
#include "Tintwork/colorMappingOperators/LutTextScan.h"

namespace {

using Norix::Lut1D;
using Norix::Lut3D;
using Norix::Optional;

// What one run of a reader left behind. The result starts at -1, which none of the cases expects,
// so a reader's own answer can't be confused with the initial value. In the cases below 0 means
// read and 3 means refused as not following the format.
struct Read {
    int32_t result = -1;
    Optional<Lut1D> lut1D;
    Optional<Lut3D> lut3D;
    Norix::String title;
};

// Reads the text from memory, so grammar is tested without files, caches or gamma. The stream is
// given the address of the caller's string, which stays alive until the reader has returned.
Read readCube(const std::string& text) {
    Read out;
    Norix::Io::MemoryInputStream stream(text.data(), int64_t(text.size()));
    out.result = Norix::readCubeFile(stream, out.lut1D, out.lut3D, out.title);
    return out;
}

// The ".3dl" reader has no title to deliver, so that member stays empty.
Read read3dl(const std::string& text) {
    Read out;
    Norix::Io::MemoryInputStream stream(text.data(), int64_t(text.size()));
    out.result = Norix::read3dlFile(stream, out.lut1D, out.lut3D);
    return out;
}

// Repeats one sample line, for cases where only the number of lines or their form matters. The
// line may end in "\r" to make CRLF text, since the "\n" is added here.
std::string cubeLines(int count, const std::string& line = "0 0 0") {
    std::string text;
    for (int i = 0; i < count; ++i) text += line + "\n";
    return text;
}

// The eight corners of the unit cube, red fastest. The size line is 14 characters with its line
// end, so kCube2.substr(14) elsewhere gives just the samples.
const std::string kCube2 = "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";

struct CubeCase {
    // Becomes the last part of the test's name, so it has to be unique within the table and made
    // of letters, digits and underscores.
    const char* name;
    std::string text;
    int32_t result;
};

class CubeResults : public ::testing::TestWithParam<CubeCase> {};

TEST_P(CubeResults, ReadOrRefused) { EXPECT_EQ(readCube(GetParam().text).result, GetParam().result); }

// Rows are judged by exact line counts: a 1D size of 4 with a 3D size of 2 needs 4 + 8 = 12
// samples, so 12 lines pass and 11 don't. A tab between numbers or a blank after the size is
// enough for a refusal, while a CRLF line end is accepted.
INSTANTIATE_TEST_SUITE_P(
    Grammar, CubeResults,
    ::testing::Values(
        CubeCase{"cube2", kCube2, 0},
        CubeCase{"tabs", "LUT_3D_SIZE 2\n" + cubeLines(8, "0\t0\t0"), 3},
        CubeCase{"blankAfterSize", "LUT_3D_SIZE 2 \n" + cubeLines(8), 3},
        CubeCase{"tooFewLines", "LUT_3D_SIZE 2\n" + cubeLines(7), 3},
        CubeCase{"tooManyLines", "LUT_3D_SIZE 2\n" + cubeLines(9), 3},
        CubeCase{"oneAndThree", "LUT_1D_SIZE 4\nLUT_3D_SIZE 2\n" + cubeLines(12), 0},
        CubeCase{"oneAndThreeShort", "LUT_3D_SIZE 2\nLUT_1D_SIZE 4\n" + cubeLines(11), 3},
        // Each table must get every sample, not only the one read last: a
        // size line after some samples leaves the earlier table short, and
        // the 1D table entered at the 3D table's index misses its first.
        CubeCase{"threeCutShortByOne", "LUT_3D_SIZE 2\n" + cubeLines(2) + "LUT_1D_SIZE 2\n", 3},
        CubeCase{"oneEnteredPastZero", "LUT_3D_SIZE 2\n" + cubeLines(1) + "LUT_1D_SIZE 4\n" + cubeLines(11), 3},
        CubeCase{"threeDeclaredAfterOne", "LUT_1D_SIZE 2\n" + cubeLines(2) + "LUT_3D_SIZE 2\n", 3},
        CubeCase{"crlf", "LUT_3D_SIZE 2\r\n" + cubeLines(8, "1 1 1\r"), 0},
        CubeCase{"comma", "LUT_1D_SIZE 2\n1,5 0 0\n0 0 0\n", 3},
        CubeCase{"zeroDomain", "DOMAIN_MAX 0 0 0\nLUT_1D_SIZE 2\n" + cubeLines(2), 3},
        CubeCase{"empty", "", 3},
        // Sizes are checked before anything is allocated.
        CubeCase{"size3dOne", "LUT_3D_SIZE 1\n0 0 0\n", 3},
        CubeCase{"size3dZero", "LUT_3D_SIZE 0\n", 3},
        CubeCase{"size3dNegative", "LUT_3D_SIZE -4\n", 3},
        CubeCase{"size3dHuge", "LUT_3D_SIZE 2000000\n", 3},
        // Sizes whose cube a 32-bit count holds are taken (a later size line
        // replaces the table); 1291^3 is above 2^31.
        CubeCase{"size3d257Taken", "LUT_3D_SIZE 257\n" + kCube2, 0},
        CubeCase{"size3d1290Taken", "LUT_3D_SIZE 1290\n" + kCube2, 0},
        CubeCase{"size3d1291", "LUT_3D_SIZE 1291\n" + kCube2, 3},
        CubeCase{"size1dOne", "LUT_1D_SIZE 1\n0 0 0\n", 3},
        // A declared size allocates nothing: one short of its lines fails.
        CubeCase{"size1dHugeShort", "LUT_1D_SIZE 2147483647\n" + cubeLines(2), 3},
        CubeCase{"sizeOverflow", "LUT_3D_SIZE 99999999999\n" + cubeLines(8), 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CubeReader, SamplesInFileOrderRedFastest) {
    const Read r = readCube(kCube2);
    ASSERT_EQ(r.result, 0);
    ASSERT_TRUE(r.lut3D);
    EXPECT_EQ(r.lut3D->size, 2);
    // The index of a sample is r + size * g + size * size * b. With size 2, the steps along red,
    // green and blue are 1, 2 and 4, which are the three places checked.
    EXPECT_EQ(r.lut3D->samples[1].r, 1.0f);
    EXPECT_EQ(r.lut3D->samples[2].g, 1.0f);
    EXPECT_EQ(r.lut3D->samples[4].b, 1.0f);
    // No domain line was given, so the range stays at its default of 0 to 1.
    EXPECT_EQ(r.lut3D->domainMin, 0.0f);
    EXPECT_EQ(r.lut3D->domainMax, 1.0f);
}

TEST(CubeReader, ALargeOneDimensionalTableReads) {
    // A 1D size has no top of its own: 65537 entries, each line given.
    const Read r = readCube("LUT_1D_SIZE 65537\n" + cubeLines(65536) + "1 0.5 0.25\n");
    ASSERT_EQ(r.result, 0);
    ASSERT_TRUE(r.lut1D);
    EXPECT_EQ(r.lut1D->size, 65537);
    EXPECT_FLOAT_EQ(r.lut1D->samples[65536].g, 0.5f);
}

TEST(CubeReader, NumberForms) {
    // Covers a number without digits before the point, one without digits after it, an explicit
    // plus sign and exponents in both letter cases.
    const Read r = readCube("LUT_1D_SIZE 3\n-.5 +.25 1e2\n1.5E-1 7. 0.5\n1 2 3\n");
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.lut1D->samples[0].r, 0.0f); // clamped below at 0
    EXPECT_FLOAT_EQ(r.lut1D->samples[0].g, 0.25f);
    // Clamping works at the lower end only: 100 stays 100, although it is far above the domain's
    // maximum of 1.
    EXPECT_FLOAT_EQ(r.lut1D->samples[0].b, 100.0f);
    EXPECT_FLOAT_EQ(r.lut1D->samples[1].r, 0.15f);
    EXPECT_FLOAT_EQ(r.lut1D->samples[1].g, 7.0f);
}

TEST(CubeReader, TitleNeedsQuotesForTwoWords) {
    EXPECT_EQ(readCube("TITLE \"My LUT\"\n" + kCube2).title, Norix::String(u"My LUT"));
    // The string parser would take "My" and leave " LUT" over. The leftover word makes the reader
    // drop the title altogether, so no half title is kept.
    EXPECT_TRUE(readCube("TITLE My LUT\n" + kCube2).title.isEmpty());
}

TEST(CubeReader, InputRangeOnlyAfterItsTable) {
    // The range line needs a table to act on. Before the size line there is none, so the range is
    // lost and the table starts with its default maximum of 1.
    EXPECT_EQ(readCube("LUT_1D_INPUT_RANGE 0 2\nLUT_1D_SIZE 2\n" + cubeLines(2)).lut1D->domainMax, 1.0f);
    EXPECT_EQ(readCube("LUT_1D_SIZE 2\nLUT_1D_INPUT_RANGE 0 2\n" + cubeLines(2)).lut1D->domainMax, 2.0f);
    // A range whose maximum lies below its minimum is ignored too, and the default stays.
    EXPECT_EQ(readCube("LUT_1D_SIZE 2\nLUT_1D_INPUT_RANGE 2 0\n" + cubeLines(2)).lut1D->domainMax, 1.0f);
}

TEST(CubeReader, DomainRescalesTheFollowingSamples) {
    const Read r = readCube("DOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\nLUT_1D_SIZE 2\n0 0 0\n2 1 0.5\n");
    ASSERT_EQ(r.result, 0);
    EXPECT_FLOAT_EQ(r.lut1D->samples[1].r, 1.0f);
    EXPECT_FLOAT_EQ(r.lut1D->samples[1].g, 0.5f);
    EXPECT_FLOAT_EQ(r.lut1D->samples[1].b, 0.25f);
}

TEST(CubeReader, LineLengthLimit) {
    // The hash sign counts: 1 + 1022 characters make 1023, the longest line accepted without its
    // line end. One more fails the whole file, even though the line is only a comment.
    const std::string comment1023 = "#" + std::string(1022, 'x') + "\n";
    const std::string comment1024 = "#" + std::string(1023, 'x') + "\n";
    EXPECT_EQ(readCube(comment1023 + kCube2).result, 0);
    EXPECT_EQ(readCube(comment1024 + kCube2).result, 3);
}

// Writes a ".3dl" text: a shaper line of 17 values (0, then 64 to 960 in steps of 64, then 1023),
// followed by n * n * n integer samples from 0 to maxValue. n must be at least 2, as positions are
// divided by n - 1.
std::string shaperAndCube(int samplesPerAxis, int maxValue) {
    std::string text = "0";
    for (int i = 1; i < 16; ++i) text += " " + std::to_string(i * 64);
    text += " 1023\n";
    const int n = samplesPerAxis;
    // Blue is the innermost loop here, the opposite of the ".cube" order. The divisions are on
    // integers and cut off: the first step of a 17-sample axis up to 4095 is 4095 / 16 = 255.9,
    // written as 255.
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b)
                text += std::to_string(r * maxValue / (n - 1)) + " " + std::to_string(g * maxValue / (n - 1)) + " " +
                        std::to_string(b * maxValue / (n - 1)) + "\n";
    return text;
}

TEST(ThreeDlReader, ShaperAndTwelveBitCube) {
    // 17 samples per axis give 4913 lines. The two parts are scaled separately: shaper values are
    // divided by 1023 and cube values by 4095, as the expected fractions below show.
    const Read r = read3dl(shaperAndCube(17, 4095));
    ASSERT_EQ(r.result, 0);
    ASSERT_TRUE(r.lut1D && r.lut3D);
    EXPECT_EQ(r.lut1D->size, 17);
    EXPECT_FLOAT_EQ(r.lut1D->samples[1].r, 64.0f / 1023.0f);
    EXPECT_FLOAT_EQ(r.lut1D->samples[16].r, 1.0f);
    EXPECT_EQ(r.lut3D->size, 17);
    // Blue varies fastest in the file; red fastest in the table.
    EXPECT_FLOAT_EQ(r.lut3D->samples[1].r, 255.0f / 4095.0f); // file line 289: 255 0 0
    EXPECT_EQ(r.lut3D->samples[1].b, 0.0f);
}

TEST(LutReaders, AFailedFileLeavesTheTablesItCompleted) {
    {
        // Both tables full, then one colour line too many.
        const Read r = readCube("LUT_1D_SIZE 2\nLUT_3D_SIZE 2\n0 0 0\n1 1 1\n" + kCube2.substr(14) + "1 1 1\n");
        EXPECT_EQ(r.result, 3);
        ASSERT_TRUE(r.lut1D && r.lut3D);
        EXPECT_EQ(r.lut1D->samples[1].g, 1.0f);
        EXPECT_EQ(r.lut3D->samples[1].r, 1.0f);
        // Sample 1 is the red corner 1 0 0. A green of 0 shows that the surplus line didn't
        // overwrite it.
        EXPECT_EQ(r.lut3D->samples[1].g, 0.0f);
    }
    {
        // A table short of samples at the end is no table.
        const Read r = readCube("LUT_1D_SIZE 2\n0 0 0\n0.5 0.5 0.5\nLUT_3D_SIZE 2\n0 0 0\n");
        // The 1D table had both its samples before the 3D size line came, so it is kept; the 3D
        // table got one of its eight and is dropped.
        EXPECT_EQ(r.result, 3);
        ASSERT_TRUE(r.lut1D);
        EXPECT_EQ(r.lut1D->samples[1].b, 0.5f);
        EXPECT_FALSE(r.lut3D);
    }
    {
        // ".3dl": the shaper made before the sample count failed stays.
        const Read r = read3dl("0 512 1023 4\n" + cubeLines(26, "1 2 3"));
        // 26 samples are one short of 3 * 3 * 3, so no cube can be made of them.
        EXPECT_EQ(r.result, 3);
        ASSERT_TRUE(r.lut1D);
        EXPECT_EQ(r.lut1D->size, 4);
        // The third entry is 1023 and reads as 1, so the scale isn't taken from the line's last
        // entry, which is 4.
        EXPECT_FLOAT_EQ(r.lut1D->samples[2].r, 1.0f);
        EXPECT_FALSE(r.lut3D);
    }
}

struct ThreeDlCase {
    const char* name;
    std::string text;
    int32_t result;
    // Looked at only when the expected result is 0; the rows that expect a refusal carry 0 here as
    // a filler.
    int32_t size3D;
};

class ThreeDlResults : public ::testing::TestWithParam<ThreeDlCase> {};

TEST_P(ThreeDlResults, ReadOrRefused) {
    const Read r = read3dl(GetParam().text);
    EXPECT_EQ(r.result, GetParam().result);
    // A refused file need not have a 3D table, so the size is read only for rows that expect
    // success, and only after the table is known to exist.
    if (GetParam().result == 0) {
        ASSERT_TRUE(r.lut3D);
        EXPECT_EQ(r.lut3D->size, GetParam().size3D);
    }
}

// A ".3dl" file states no size: it follows from the number of samples, which must be a cube of at
// least 2 per axis. Eight lines give size 2, while a single line is refused although 1 is a cube.
// In trailingBlankDropped the ninth line ends in a blank and is left out; counted, it would make
// nine samples and a refusal. The value 4294967296 is 2 to the power 32, which no 32-bit integer
// holds.
INSTANTIATE_TEST_SUITE_P(
    Grammar, ThreeDlResults,
    ::testing::Values(ThreeDlCase{"empty", "", 3, 0},
                      ThreeDlCase{"shaperOnly", "0 512 1023 4\n", 3, 0},
                      ThreeDlCase{"notACube", cubeLines(26, "1 2 3"), 3, 0},
                      ThreeDlCase{"oneSample", "1 2 3\n", 3, 0},
                      ThreeDlCase{"eightSamples", cubeLines(8, "255 0 0"), 0, 2},
                      ThreeDlCase{"trailingBlankDropped", cubeLines(8, "1 2 3") + "4 5 6 \n", 0, 2},
                      ThreeDlCase{"badShaperPart", "0 512 1023 4 x\n", 3, 0},
                      // The simple text reader reads the integer a part begins with.
                      ThreeDlCase{"shaperPartWithASuffix", "0 512 1023 4x\n" + cubeLines(8, "1 2 3"), 0, 2},
                      ThreeDlCase{"shaperPartBeyond32Bits", "0 512 1023 4294967296\n", 3, 0},
                      ThreeDlCase{"lineWithALetterSkipped", "0 512 x1\n" + cubeLines(8, "1 2 3"), 0, 2},
                      ThreeDlCase{"crlf", cubeLines(8, "1 2 3\r"), 0, 2}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

namespace Scan = Norix::LutScan;

// Gives a text in either case, so a parse that succeeds by mistake shows up as "(no error)"
// against the expected wording. The error is asked for only when there is one.
template <class T>
std::string errorOf(const Scan::Parsed<T>& parsed) {
    return parsed.ok() ? std::string("(no error)") : parsed.value.error().toStdString();
}

} // namespace

TEST(LutScanners, ErrorTextsOfEachParser) {
    using Scan::FloatForm;
    using Scan::IntForm;
    // The default form skips leading blanks and then finds no digit. The strict form doesn't skip
    // them: " 12" below is refused for its blank, though the number after it is fine.
    EXPECT_EQ(errorOf(Scan::parseInt("   ")), "String does not contain any number");
    EXPECT_EQ(errorOf(Scan::parseInt(" -")), "String does not contain any number");
    EXPECT_EQ(errorOf(Scan::parseInt("x1")), "Invalid end of the primitive");
    EXPECT_EQ(errorOf(Scan::parseInt("", IntForm::Strict)), "Parsing empty string");
    EXPECT_EQ(errorOf(Scan::parseInt("+", IntForm::Strict)), "String does not contain any number");
    EXPECT_EQ(errorOf(Scan::parseInt("12x", IntForm::Strict)), "Invalid end of the primitive");
    EXPECT_EQ(errorOf(Scan::parseInt(" 12", IntForm::Strict)), "Invalid end of the primitive");
    // One above the largest 32-bit value, 2147483647, which ValuesAndTheRestAfterThem reads
    // without error.
    EXPECT_EQ(errorOf(Scan::parseInt("2147483648")), "Parsed number too big for given variable type");
    EXPECT_EQ(errorOf(Scan::parseFloat("x", FloatForm::Strict)), "No valid integer part");
    EXPECT_EQ(errorOf(Scan::parseFloat("-.", FloatForm::Strict)), "No valid integer part");
    // The same stray letter gives different texts depending on where the number stopped: after
    // fraction digits here, after the integer part in the next line.
    EXPECT_EQ(errorOf(Scan::parseFloat("1.5x", FloatForm::Strict)), "Invalid end of the fractional part");
    EXPECT_EQ(errorOf(Scan::parseFloat("1x", FloatForm::Strict)), "Invalid end of the primitive");
    // The exponent is parsed as an integer of its own. Nothing follows the 'e', so the complaint
    // about an empty string comes from that inner parse.
    EXPECT_EQ(errorOf(Scan::parseFloat("1e", FloatForm::Strict)), "Parsing empty string");
    EXPECT_EQ(errorOf(Scan::parseFloat("1e2x", FloatForm::Strict)), "Invalid end of the primitive");
    // For colours the error of the single number is replaced by one general text, whether a
    // channel is missing, as here, or unreadable, as in the next line.
    EXPECT_EQ(errorOf(Scan::parseRgb("1 2", FloatForm::Strict)), "Invalid color input");
    EXPECT_EQ(errorOf(Scan::parseRgb("1 2 x", FloatForm::Lenient)), "Invalid color input");
    EXPECT_EQ(errorOf(Scan::parseString("")), "Parsing empty string");
    EXPECT_EQ(errorOf(Scan::parseString("   ")), "Parsing empty string");
    EXPECT_EQ(errorOf(Scan::parseString("\"open")), "String is missing ending quotes");
}

TEST(LutScanners, ValuesAndTheRestAfterThem) {
    using Scan::FloatForm;
    using Scan::IntForm;
    // Blanks and sign belong to the number, and parsing ends at the first character that is no
    // digit. The rest starts exactly there, so a caller can go on from it.
    const auto i = Scan::parseInt("  -42abc");
    ASSERT_TRUE(i.ok());
    EXPECT_EQ(*i.value, -42);
    EXPECT_EQ(i.rest, "abc");
    const auto prefix = Scan::parseInt("7q", IntForm::Prefix);
    ASSERT_TRUE(prefix.ok());
    EXPECT_EQ(*prefix.value, 7);
    EXPECT_EQ(prefix.rest, "q");
    EXPECT_EQ(*Scan::parseInt("2147483647").value, 2147483647);

    // The lenient form ends at any non-digit; a failed exponent leaves the 'e'.
    const auto lenient = Scan::parseFloat("2.5ex", FloatForm::Lenient);
    ASSERT_TRUE(lenient.ok());
    EXPECT_FLOAT_EQ(*lenient.value, 2.5f);
    EXPECT_EQ(lenient.rest, "ex");
    // Here the exponent is readable and is used up, so 3e2 gives 300 and only the 'z' is left.
    // Compare "2.5ex" above, where the value stops before the 'e'.
    const auto lenientExponent = Scan::parseFloat("3e2z", FloatForm::Lenient);
    ASSERT_TRUE(lenientExponent.ok());
    EXPECT_FLOAT_EQ(*lenientExponent.value, 300.0f);
    EXPECT_EQ(lenientExponent.rest, "z");
    const auto negative = Scan::parseFloat("-0.5", FloatForm::Strict);
    ASSERT_TRUE(negative.ok());
    EXPECT_FLOAT_EQ(*negative.value, -0.5f);
    EXPECT_FLOAT_EQ(*Scan::parseFloat("7.", FloatForm::Strict).value, 7.0f);

    // Negative channels come through as they are: clamping at 0 is done by the ".cube" reader and
    // not by this parser. The third number ends at the 'x', which stays in the rest.
    const auto rgb = Scan::parseRgb("0.25 -1 2x", FloatForm::Lenient);
    ASSERT_TRUE(rgb.ok());
    EXPECT_FLOAT_EQ(rgb.value->r, 0.25f);
    EXPECT_FLOAT_EQ(rgb.value->g, -1.0f);
    EXPECT_FLOAT_EQ(rgb.value->b, 2.0f);
    EXPECT_EQ(rgb.rest, "x");

    // The quotes are removed from the value, and the rest begins right after the closing one, with
    // its blank still in place.
    const auto quoted = Scan::parseString("\"My LUT\" rest");
    ASSERT_TRUE(quoted.ok());
    EXPECT_EQ(*quoted.value, "My LUT");
    EXPECT_EQ(quoted.rest, " rest");
    // Without quotes the first word is the whole value. Blanks before it are skipped; the blank
    // after it stays in the rest, which is how the caller can see that more text follows.
    const auto word = Scan::parseString("  My LUT");
    ASSERT_TRUE(word.ok());
    EXPECT_EQ(*word.value, "My");
    EXPECT_EQ(word.rest, " LUT");
}

TEST(LutScanners, ANumberPastTheIntegerRangeIsRefusedEvenWhenItsWrappedValueGrows) {
    // 5000000000 wraps to 705032704 in 32 bits, which is larger than the
    // 500000000 before it: a check for a shrinking value let it through.
    EXPECT_EQ(errorOf(Scan::parseInt("5000000000")), "Parsed number too big for given variable type");
    EXPECT_EQ(errorOf(Scan::parseInt("-5000000000")), "Parsed number too big for given variable type");
    // A start value no size line here would give, to show that a refused number leaves the
    // caller's variable alone.
    int32_t size = -1;
    // The words of the line match and only the number is bad, which is reported as ValueError. The
    // variable is written only on a match, as the 17 below shows.
    EXPECT_EQ(Norix::scanLine("LUT_3D_SIZE %d", "LUT_3D_SIZE 5000000000", {&size}), Norix::ScanResult::ValueError);
    EXPECT_EQ(size, -1);
    EXPECT_EQ(Norix::scanLine("LUT_3D_SIZE %d", "LUT_3D_SIZE 17", {&size}), Norix::ScanResult::Match);
    EXPECT_EQ(size, 17);
}
