/*
 * Checks curves stored as .acv files, curves and related values sent through the serialization
 * back ends, and sequences of numbered files found from one name and a pattern. The .acv tests
 * build big-endian words with be16, and parse puts them into a temporary folder for loadCurves;
 * what saveCurves writes is compared byte for byte. The serialization tests compare recorded
 * tokens and replay them into a reader, or pass values through roundTrip on each of kBackEnds. The
 * sequence tests fill a folder with entries and check which become frames, and in what order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/CurveFile.h"
#include "NorixLib/io/CurveSerialization.h"
#include "NorixLib/io/FileSequence.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/SerializationLogger.h"
#include "NorixLib/testing/BackEnds.h"
#include "NorixLib/io/tests/RecordingSerializer.h"

using namespace Norix;
using NorixTest::Tokens;

namespace {

// Writes each value high byte first and keeps its low 16 bits only: 255 becomes 00 FF, 0xFF80
// becomes FF 80.
std::vector<uint8_t> be16(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) {
        out.push_back(uint8_t(v >> 8));
        out.push_back(uint8_t(v));
    }
    return out;
}

// Owns a new folder for as long as it lives. The destructor removes it with everything inside, so
// paths taken from it are good only during that time.
class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/norix_io_XXXXXX";
        m_path = mkdtemp(pattern);
    }
    ~TempDir() { std::system(("rm -rf '" + m_path + "'").c_str()); }
    // An empty name gives the folder itself with a trailing slash, which the sequence test uses to
    // change into it.
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    void touch(const std::string& name) const { std::ofstream(file(name)) << "x"; }
    Io::Path path(const std::string& name) const { return Io::Path(String::fromUtf8(file(name).c_str(), '?')); }

private:
    std::string m_path;
};

// The output stream is a temporary, destroyed at the end of its statement; that closes the file,
// so all bytes are on hand when loadCurves opens it. The folder goes away on return, after the
// result has been made.
Expected<Curves, String> parse(const std::vector<uint8_t>& bytes) {
    const TempDir dir;
    std::ofstream(dir.file("c.acv"), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                             std::streamsize(bytes.size()));
    return loadCurves(dir.path("c.acv"));
}


struct Logger : Io::ISerializationLogger {
    std::vector<std::string> messages;
    // Copies the text, so the view need not stay valid after the call.
    void log(StringView message) override { messages.push_back(String(message).toStdString()); }
};

} // namespace

TEST(CurveFile, Reading) {
    // Version 4, one curve, two points. A point is stored as output, then input, both from 0 to
    // 255, so these two are (0, 0) and (1, 1).
    const Expected<Curves, String> identity = parse(be16({4, 1, 2, 0, 0, 255, 255}));
    ASSERT_TRUE(identity.hasValue()) << identity.error();
    ASSERT_EQ(identity->curves.size(), 1);
    EXPECT_TRUE(identity->curves[0].isIdentity());

    // Stored in descending input: sorted, the default curve's two point-data
    // entries moving with their points.
    const Expected<Curves, String> descending = parse(be16({4, 1, 2, 255, 255, 0, 0}));
    ASSERT_TRUE(descending.hasValue());
    EXPECT_EQ(descending->curves[0].controlPoints()[0].x, 0.0f);
    EXPECT_EQ(descending->curves[0].controlPoints()[1].x, 1.0f);
    ASSERT_EQ(descending->curves[0].pointsData().size(), 2);
    // The default curve's handles are at 0 for its first point and at 1 for its second. The point
    // now in front was read second, so it brings the handle at 1 with it.
    EXPECT_EQ(descending->curves[0].pointsData()[0].leftHandle.x, 1.0f);
    EXPECT_EQ(descending->curves[0].pointsData()[1].leftHandle.x, 0.0f);
    EXPECT_EQ(descending->curves[0].interpolation(), CurveInterpolation::PiecewiseCubic);

    // Curve 0 has two points and curves 1 to 4 have a count of 0. The last word, 3, would be curve
    // 5's count with its points lacking; it does no harm because reading has stopped by then, and
    // curve 5 still appears as an identity.
    const Expected<Curves, String> six = parse(be16({4, 6, 2, 0, 0, 255, 255, 0, 0, 0, 0, 3}));
    ASSERT_TRUE(six.hasValue()) << six.error();
    EXPECT_EQ(six->curves.size(), 6);
    EXPECT_EQ(six->enabledCurves.size(), 6);
    EXPECT_TRUE(six->curves[4].isIdentity());
    EXPECT_TRUE(six->curves[5].isIdentity());
    // The count of curve 4 is read before reading stops: without it the file
    // ends inside a field.
    EXPECT_EQ(parse(be16({4, 5, 0, 0, 0, 0})).error(), u"Could not load object from the stream.");

    // A count of no curves is a valid file and gives an empty set, not an error.
    EXPECT_EQ(parse(be16({4, 0}))->curves.size(), 0);

    // Reading stops after curve 4's count; what follows is not looked at.
    std::vector<uint8_t> trailing = be16({4, 6, 2, 0, 0, 255, 255, 0, 0, 0, 3});
    // Curve 4's count is 3 here, yet filler follows in place of its points. The load succeeds
    // because a count at that place is read without its points.
    trailing.resize(trailing.size() + 100000, 0xAB);
    EXPECT_TRUE(parse(trailing).hasValue());
}

TEST(CurveFile, Errors) {
    for (const int version : {1, 2, 5}) {
        const Expected<Curves, String> bad = parse(be16({version, 0}));
        ASSERT_FALSE(bad.hasValue());
        EXPECT_EQ(bad.error(), u"Version 1 of acv file is not supported.") << version;
    }
    // The three inputs end at different depths: halfway through the version word, before the curve
    // count, and after one of three promised points.
    for (const auto& truncated : {std::vector<uint8_t>{0}, be16({4}), be16({4, 1, 3, 0, 0})}) {
        const Expected<Curves, String> bad = parse(truncated);
        ASSERT_FALSE(bad.hasValue());
        EXPECT_EQ(bad.error(), u"Could not load object from the stream.");
    }
    const Expected<Curves, String> missing = loadCurves(Io::Path(String(u"/nonexistent/c.acv")));
    ASSERT_FALSE(missing.hasValue());
    // Only the start is compared, as this test is about the kind of failure and not the rest of
    // the message.
    EXPECT_TRUE(missing.error().view().startsWith(u"Cannot open/read/write file"));
}

TEST(CurveFile, SaveRoundTripAndLimits) {
    TempDir dir;
    const Vector2 pts[] = {{0, 0}, {0.5f, 0.25f}, {1, 1}};
    Stack<Curve> list;
    list.add(Curve(ArrayView<const Vector2>(pts)));
    const Curves curves(std::move(list));
    ASSERT_TRUE(saveCurves(curves, dir.path("a.acv")));
    std::ifstream in(dir.file("a.acv"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Coordinates are scaled by 255 and cut, not rounded, with the output first: 0.25 gives 63.75
    // and is stored as 63, 0.5 gives 127.5 and is stored as 127.
    const std::vector<uint8_t> expected = be16({4, 1, 3, 0, 0, 63, 127, 255, 255});
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);
    const Expected<Curves, String> back = loadCurves(dir.path("a.acv"));
    ASSERT_TRUE(back.hasValue());
    // The cut shows after reading: 127 / 255 is about 0.498 and 63 / 255 about 0.247, so the
    // middle point returns slightly lower than it was saved.
    EXPECT_NEAR(back->curves[0].controlPoints()[1].x, 0.498f, 1e-3f);
    EXPECT_NEAR(back->curves[0].controlPoints()[1].y, 0.247f, 1e-3f);

    // Beyond the 32-bit range a coordinate is pinned to it (low 16 bits of
    // 2147483520: 0xFF80), NaN to 0, before the truncation.
    const Vector2 wild[] = {{0.0f, 0.0f}, {1e30f, std::nanf("")}};
    Stack<Curve> wildList;
    wildList.add(Curve(ArrayView<const Vector2>(wild)));
    ASSERT_TRUE(saveCurves(Curves(std::move(wildList)), dir.path("w.acv")));
    std::ifstream wildIn(dir.file("w.acv"), std::ios::binary);
    const std::string wildBytes((std::istreambuf_iterator<char>(wildIn)), std::istreambuf_iterator<char>());
    // Output precedes input, so the 0 for NaN stands before the 0xFF80 for 1e30.
    EXPECT_EQ(std::vector<uint8_t>(wildBytes.begin(), wildBytes.end()), be16({4, 1, 2, 0, 0, 0, 0xFF80}));

    // More than 65,535 points do not fit: refused, and the old file stays.
    std::vector<Vector2> many(70000);
    // The inputs rise strictly from 0 to just below 1, so the curve stands out only by its 70,000
    // points, more than a 16-bit count can hold.
    for (size_t i = 0; i < many.size(); ++i) {
        many[i] = {float(i) / 70000.0f, 0.5f};
    }
    Stack<Curve> big;
    big.add(Curve(ArrayView<const Vector2>(many.data(), int64_t(many.size()))));
    // Aims at the file saved at the start of the test; the load after it shows that the refusal
    // left that file readable.
    EXPECT_FALSE(saveCurves(Curves(std::move(big)), dir.path("a.acv")));
    EXPECT_TRUE(loadCurves(dir.path("a.acv")).hasValue());
    // A folder that does not exist is reported through the result as well, not by an exception.
    EXPECT_FALSE(saveCurves(curves, Io::Path(String(u"/nonexistent/dir/a.acv"))));
}

TEST(CurveSerialization, TokensAndInvalidCurves) {
    NorixTest::RecordingSerializer out;
    SerializationVisitor writer(out);
    Curve identity;
    defineSerialization(writer, identity);
    // Fixes the stored layout: points, then a left and a right handle for each point, then the
    // kind by name. Changing the order or a name here means that stored curves look different.
    const Tokens expected = {
        "enter controlPoints", "list - 2", "enter item", "float4 0.000000", "float4 0.000000", "exit item 0",
        "enter item", "float4 1.000000", "float4 1.000000", "exit item 0", "exit - 1", "exit controlPoints 0",
        "enter pointsData", "list - 2", "enter item", "enter leftHandle", "float4 0.000000", "float4 0.000000",
        "exit leftHandle 0", "enter rightHandle", "float4 0.000000", "float4 0.000000", "exit rightHandle 0",
        "exit item 0", "enter item", "enter leftHandle", "float4 1.000000", "float4 1.000000", "exit leftHandle 0",
        "enter rightHandle", "float4 1.000000", "float4 1.000000", "exit rightHandle 0", "exit item 0", "exit - 1",
        "exit pointsData 0", "enter interpolation", "str PiecewiseCubic", "exit interpolation 0"};
    EXPECT_EQ(out.tokens, expected);

    // One point only: invalid, replaced by the default curve with one warning.
    const Tokens onePoint = {"enter controlPoints", "list - 1", "enter item", "float4 0.5", "float4 0.5",
                             "exit item 0", "exit - 1", "exit controlPoints 0", "enter pointsData", "list - 1",
                             "enter item", "enter leftHandle", "float4 0", "float4 0", "exit leftHandle 0",
                             "enter rightHandle", "float4 0", "float4 0", "exit rightHandle 0", "exit item 0",
                             "exit - 1", "exit pointsData 0", "enter interpolation", "str PiecewiseLinear",
                             "exit interpolation 0"};
    Logger logger;
    NorixTest::ReplayingDeserializer in(onePoint);
    // Attached under the interface type, since Logger is local to this file and no code elsewhere
    // can ask for it by its own type.
    in.contexts().attach<Io::ISerializationLogger>(&logger);
    SerializationVisitor reader(in);
    Curve read = Curve(ArrayView<const Vector2>(), CurveInterpolation::BezierCubic);
    defineSerialization(reader, read);
    // The stored curve is consumed to its end although its points are invalid, so data following
    // it would still be read from the right place.
    EXPECT_TRUE(in.finished());
    EXPECT_TRUE(read.isIdentity());
    ASSERT_EQ(logger.messages.size(), 1u);
    EXPECT_EQ(logger.messages[0], "Invalid curve was encountered. Replacing the invalid curve with the default one.");

}

namespace {

/// Control points, point data and kind, exactly.
void expectSameCurve(const Curve& read, const Curve& written) {
    // The size checks must be fatal, because the loops index both curves by the written one's
    // size. A fatal failure leaves only this helper, and the calling test goes on.
    ASSERT_EQ(read.controlPoints().size(), written.controlPoints().size());
    for (int32_t i = 0; i < written.controlPoints().size(); ++i) {
        EXPECT_EQ(read.controlPoints()[i].x, written.controlPoints()[i].x) << i;
        EXPECT_EQ(read.controlPoints()[i].y, written.controlPoints()[i].y) << i;
    }
    ASSERT_EQ(read.pointsData().size(), written.pointsData().size());
    for (int32_t i = 0; i < written.pointsData().size(); ++i) {
        const Curve::PointData& a = read.pointsData()[i];
        const Curve::PointData& b = written.pointsData()[i];
        EXPECT_TRUE(a.leftHandle.x == b.leftHandle.x && a.leftHandle.y == b.leftHandle.y &&
                    a.rightHandle.x == b.rightHandle.x && a.rightHandle.y == b.rightHandle.y)
            << i;
    }
    EXPECT_EQ(read.interpolation(), written.interpolation());
}

} // namespace

// Every stored form of a curve a reader keeps: only an invalid curve becomes
// the default one, and point data shorter than the points is kept as it is.
TEST(CurveSerialization, RoundTripThroughEveryBackEnd) {
    const Vector2 three[] = {{0, 0}, {0.5f, 0.8f}, {1, 1}};
    const Vector2 two[] = {{0, 0}, {1, 0.5f}};
    const Curve::PointData oneHandle[] = {{{0.1f, 0.2f}, {0.3f, 0.4f}}};
    // Takes the default curve and clears both lists, which gives a curve with neither points nor
    // handles.
    Curve empty;
    empty.editControlPoints().clear();
    empty.editPointsData().clear();
    struct Case {
        const char* name;
        Curve curve;
        float x;
        float y; // the written curve's value at x, also after reading
    };
    // Values worked out by hand where a line gives them: 0.25 is halfway to the point (0.5, 0.8),
    // so 0.4; halfway along (0, 0) to (1, 0.5) is 0.25. One handle pair for two points is the
    // short point data, looked up at 1.5, past the last point.
    std::vector<Case> cases = {
        {"default", Curve(), 0.3f, 0.3f},
        {"linear without point data", Curve(three, {}, CurveInterpolation::PiecewiseLinear, {}, {}), 0.25f, 0.4f},
        {"bezier without point data", Curve(two, {}, CurveInterpolation::BezierCubic, {}, {}), 0.5f, 0.25f},
        {"bezier with one handle pair", Curve(two, oneHandle, CurveInterpolation::BezierCubic, {}, {}), 1.5f, 0},
        {"no points", empty, 0.5f, 0},
    };
    const CurveInterpolation kinds[] = {CurveInterpolation::PiecewiseCubic, CurveInterpolation::PiecewiseLinear,
                                        CurveInterpolation::PiecewiseCubicUniform,
                                        CurveInterpolation::PiecewiseCubicChordal, CurveInterpolation::BezierCubic};
    for (const CurveInterpolation kind : kinds) {
        cases.push_back({"generated point data", Curve(three, kind), 0.75f, 0});
    }
    for (Case& c : cases) {
        // A y of 0 stands for "no value given": it is taken from the curve before writing, so the
        // later check compares the read curve with the written one.
        if (c.y == 0) {
            c.y = c.curve(c.x);
        }
        for (const NorixTest::BackEnd backEnd : NorixTest::kBackEnds) {
            SCOPED_TRACE(std::string(c.name) + ", " + NorixTest::backEndName(backEnd) + ", kind " +
                         std::to_string(int(c.curve.interpolation())));
            Logger logger;
            // No case equals this start value in both points and kind, so a reader that left the
            // destination untouched would be noticed.
            Curve read(two, CurveInterpolation::PiecewiseCubicChordal);
            EXPECT_EQ(NorixTest::roundTrip(backEnd, c.curve, read, &logger), "");
            expectSameCurve(read, c.curve);
            EXPECT_NEAR(read(c.x), c.y, 1e-4f);
            // No message may appear, even for the curve without points or with short point data: a
            // warning would mean that the reader had replaced the curve.
            EXPECT_TRUE(logger.messages.empty());
        }
    }
}

// A set with fewer enabled flags than curves reads as stored, without an
// error: a curve without a flag is applied as not enabled.
TEST(CurveSerialization, CurveSetsKeepTheirFlags) {
    const Vector2 doubling[] = {{0, 0}, {1, 2}};
    Stack<Curve> list;
    list.add(Curve(doubling, CurveInterpolation::PiecewiseLinear));
    list.add(Curve(doubling, CurveInterpolation::PiecewiseLinear));
    Curves fewerFlags(std::move(list));
    // Leaves two curves with a single flag, so curve 1 has none of its own.
    fewerFlags.enabledCurves.pop();
    Curves mixed(3);
    mixed.enabledCurves[1] = false;
    const Curves sets[] = {Curves(), fewerFlags, mixed};
    for (const Curves& set : sets) {
        for (const NorixTest::BackEnd backEnd : NorixTest::kBackEnds) {
            SCOPED_TRACE(std::string(NorixTest::backEndName(backEnd)) + ", " + std::to_string(set.curves.size()));
            // Starts with one curve, so reading the empty set has to remove it.
            Curves read(1);
            EXPECT_EQ(NorixTest::roundTrip(backEnd, set, read), "");
            ASSERT_TRUE(read == set);
            ASSERT_EQ(read.enabledCurves.size(), set.enabledCurves.size());
            for (int32_t i = 0; i < set.enabledCurves.size(); ++i) {
                EXPECT_EQ(read.enabledCurves[i], set.enabledCurves[i]) << i;
            }
        }
    }
    Curves read;
    EXPECT_EQ(NorixTest::roundTrip(NorixTest::BackEnd::Binary, fewerFlags, read), "");
    // The curve maps x to 2x. Curve 0 is enabled and turns 0.5 into 1; curve 1 has no flag, so 0.5
    // comes back unchanged.
    EXPECT_EQ(read.applyCurve(0.5f, 0), 1.0f);
    EXPECT_EQ(read.applyCurve(0.5f, 1), 0.5f);
}

TEST(CurveSerialization, SampleInterpolationStoredAsIs) {
    NorixTest::RecordingSerializer out;
    SerializationVisitor writer(out);
    // Equal samples make the state single_sample, but the amount of 0.5 is still written out and
    // not reset.
    SampleInterpolation value(4, 4, 0.5f);
    defineSerialization(writer, value);
    const Tokens expected = {"enter state",        "str single_sample", "exit state 0",
                             "enter firstSample",  "int4 4",            "exit firstSample 0",
                             "enter secondSample", "int4 4",            "exit secondSample 0",
                             "enter interpolationAmount", "float4 0.500000", "exit interpolationAmount 0"};
    EXPECT_EQ(out.tokens, expected);
    NorixTest::ReplayingDeserializer in(out.tokens);
    SerializationVisitor reader(in);
    SampleInterpolation back;
    defineSerialization(reader, back);
    // Equal to the value made from sample 4 alone, although the tokens carried an amount of 0.5.
    EXPECT_EQ(back, SampleInterpolation(4));
}

TEST(FileSequence, FromPattern) {
    TempDir dir;
    // Beside the plain frames there are names to be left out: another extension, another letter
    // case, a letter among the digits, and a number too large for a 32-bit frame. Two names give
    // frame 1, and only one of them may stay. The name with -2 counts, although the pattern itself
    // matches digits only.
    for (const char* name : {"shot_0003.exr", "shot_0001.exr", "shot_12.exr", "shot_0001.png", "SHOT_0002.exr",
                             "shot_00a2.exr", "shot_-2.exr", "shot_99999999999.exr", "shot_01.exr"}) {
        dir.touch(name);
    }
    const Expected<FileSequence, String> sequence =
        FileSequence::fromPattern(dir.path("shot_0001.exr"), RegExp(String(u"\\d+")));
    ASSERT_TRUE(sequence.hasValue()) << sequence.error();
    std::vector<int> frames;
    std::vector<std::string> names;
    for (const FileSequence::Entry& entry : sequence->entries()) {
        frames.push_back(entry.frame);
        const std::string text = entry.path.genericStr().toStdString();
        names.push_back(text.substr(text.rfind('/') + 1));
    }
    // Ordered by number, not by text or padding: 12 comes after 3, and the negative frame is
    // first.
    EXPECT_EQ(frames, (std::vector<int>{-2, 1, 3, 12}));
    EXPECT_EQ(names[1], "shot_0001.exr"); // shot_01.exr sorts later and loses

    const FileSequence& s = *sequence;
    // lowerBound finds the first frame at or after the number, upperBound the first one strictly
    // after it. With -2, 1, 3, 12, the lower bound of 2 is 3, the upper bound of 3 is 12, and past
    // 12 there is none.
    EXPECT_EQ((*s.lowerBound(2))->frame, 3);
    EXPECT_EQ((*s.upperBound(3))->frame, 12);
    EXPECT_FALSE(s.upperBound(12));
    EXPECT_EQ((*s.lowerBound(-5))->frame, -2);

    EXPECT_EQ(FileSequence::fromPattern(dir.path("plain.exr"), RegExp(String(u"\\d+"))).error(),
              u"No sequence number found in filename");
    // A folder that cannot be found gives a sequence with no entries, whereas a name the pattern
    // does not match is an error.
    EXPECT_TRUE(FileSequence::fromPattern(Io::Path(String(u"/nonexistent/a_1.exr")), RegExp(String(u"\\d+")))
                    ->entries()
                    .isEmpty());
}

// Every entry of the folder that is not a directory can be a frame: a link
// whose target is gone and a pipe count, a directory does not.
TEST(FileSequence, EveryEntryButADirectoryIsAFrame) {
    TempDir dir;
    dir.touch("f_1.exr");
    ASSERT_EQ(::symlink("gone.exr", dir.file("f_2.exr").c_str()), 0);
    // Opening a pipe for reading would wait for a writer, so this entry also shows that a sequence
    // is built without opening its files.
    ASSERT_EQ(::mkfifo(dir.file("f_3.exr").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(dir.file("f_4.exr").c_str(), 0700), 0);
    const Expected<FileSequence, String> sequence = FileSequence::fromPattern(dir.path("f_1.exr"), RegExp(String(u"\\d+")));
    ASSERT_TRUE(sequence.hasValue()) << sequence.error();
    std::vector<int> frames;
    for (const FileSequence::Entry& entry : sequence->entries()) {
        frames.push_back(entry.frame);
    }
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 3}));

    // A bare name is looked for in the working directory, its siblings
    // named as bare.
    char* previous = ::getcwd(nullptr, 0);
    ASSERT_EQ(::chdir(dir.file("").c_str()), 0);
    const Expected<FileSequence, String> bare = FileSequence::fromPattern(Io::Path(String(u"f_1.exr")), RegExp(String(u"\\d+")));
    // The old working directory is restored before any fatal check can leave the test, and before
    // the temporary folder is removed.
    EXPECT_EQ(::chdir(previous), 0);
    // Called with a null buffer, getcwd allocates the string, so it has to be freed here.
    std::free(previous);
    ASSERT_TRUE(bare.hasValue()) << bare.error();
    ASSERT_EQ(bare->entries().size(), 3);
    EXPECT_EQ(bare->entries()[1].path.genericStr().toStdString(), "f_2.exr");
}

TEST(FileSequence, NoExtensionAndPathOrder) {
    TempDir dir;
    for (const char* name : {"take2_v03", "take2_7", "take2_7.exr"}) {
        dir.touch(name);
    }
    // The name given need not exist: take2_v01 only supplies the text around the match, "take2_"
    // in front and nothing behind. The rest of a name must then be a number, which "v03" and
    // "7.exr" are not, so take2_7 alone is left.
    const Expected<FileSequence, String> sequence =
        FileSequence::fromPattern(dir.path("take2_v01"), RegExp(String(u"v\\d+")));
    ASSERT_TRUE(sequence.hasValue());
    ASSERT_EQ(sequence->entries().size(), 1);
    EXPECT_EQ(sequence->entries()[0].frame, 7);

    const Io::Path paths[] = {Io::Path(String(u"b.exr")), Io::Path(String(u"A.exr")), Io::Path(String(u"c.exr"))};
    // Built from a plain list, a sequence sorts the paths and numbers them by place, whatever
    // their names: A.exr moves to the front, and the entry after it has frame 1.
    const FileSequence numbered{ArrayView<const Io::Path>(paths)};
    EXPECT_EQ(numbered.entries()[0].path.genericStr(), u"A.exr");
    EXPECT_EQ(numbered.entries()[1].frame, 1);
}
