// The file input stream reads through a buffer of its own. Every case runs
// one sequence of operations on it and on a plain C stream over the same
// file (read with fread, the end flag of feof, positions of ftello/fseeko,
// put-back as a seek back, seeks bounded by the size at open), and the two
// must agree on every result.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/FileStream.h"
#include "NorixLib/io/tests/TempFolder.h"

using namespace Norix;
using namespace Norix::Io;
using NorixTest::TempFolder;

namespace {

Path pathOf(const std::string& text) { return Path(String::fromUtf8(text.c_str(), '?')); }

// Byte i depends only on from + i, so bytesOf(3, 5) equals bytes 5 to 7 of a longer run and
// appended data continues the file's pattern. The values repeat every 251 bytes, so a read that is
// off by less than that gives different data.
std::string bytesOf(int64_t size, int64_t from = 0) {
    std::string bytes(size_t(size), '\0');
    for (int64_t i = 0; i < size; ++i) bytes[size_t(i)] = char(((from + i) * 7 + 3) % 251);
    return bytes;
}

enum class Op { Read, PutBack, Seek, Tell, Eof, Grow };
// What n means depends on op: a byte count for Read, PutBack and Grow, a signed offset for Seek,
// and nothing for Tell and Eof. Only Seek uses origin.
struct Step {
    Op op;
    int64_t n = 0;
    SeekOrigin origin = SeekOrigin::Begin;
};
Step read(int64_t n) { return {Op::Read, n}; }
Step putBack(int64_t n) { return {Op::PutBack, n}; }
Step seek(int64_t n, SeekOrigin origin) { return {Op::Seek, n, origin}; }
Step tell() { return {Op::Tell}; }
Step eof() { return {Op::Eof}; }
/// Appends n bytes to the file through another handle.
Step grow(int64_t n) { return {Op::Grow, n}; }

/// The stream as it was before it had a buffer: every call goes to stdio.
class PlainFile {
public:
    // The size is taken once here and never refreshed, so later seeks are bounded by it even after
    // the file has grown.
    explicit PlainFile(const std::string& path) : m_file(std::fopen(path.c_str(), "rb")) {
        ::fseeko(m_file, 0, SEEK_END);
        m_size = ::ftello(m_file);
        ::fseeko(m_file, 0, SEEK_SET);
    }
    ~PlainFile() { std::fclose(m_file); }
    int64_t read(char* dst, int64_t n) { return int64_t(std::fread(dst, 1, size_t(n), m_file)); }
    // The flag is set by a read that runs short, not by reaching the last byte, and a successful
    // seek clears it.
    bool eof() const { return std::feof(m_file) != 0; }
    int64_t tell() const { return ::ftello(m_file); }
    // A target outside 0 to m_size is refused before fseeko is called, so the position and the end
    // flag stay as they were. In a file of 50 bytes, a seek of 47 from position 4 aims at 51 and
    // fails, while a target of exactly 50 is allowed.
    bool seek(int64_t offset, SeekOrigin origin) {
        const int64_t target = seekTarget(offset, origin, tell(), m_size);
        return target >= 0 && target <= m_size && ::fseeko(m_file, target, SEEK_SET) == 0;
    }
    bool putBack(int64_t n) { return seek(-n, SeekOrigin::Current); }

private:
    std::FILE* m_file;
    int64_t m_size = 0;
};

// Turns a library exception into a plain result, so that a refused step is compared like any other
// and the sequence goes on. Other exception types pass through.
template <class Action>
std::string outcome(Action action) {
    try {
        return action();
    } catch (const Exception&) {
        return "throws";
    }
}

struct Case {
    const char* name;
    int64_t size;
    std::vector<Step> steps;
};

// Closing the handle writes the bytes out before the next step reads. Advancing length lets a
// second growth continue the pattern where the first one stopped.
void grow(const std::string& path, int64_t& length, int64_t n) {
    std::FILE* out = std::fopen(path.c_str(), "ab");
    const std::string more = bytesOf(n, length);
    std::fwrite(more.data(), 1, more.size(), out);
    std::fclose(out);
    length += n;
}

// Runs the steps on one of the two streams, chosen by buffered, and returns one text per step.
// Both are opened before the first step, so each knows the size from before any growth.
std::vector<std::string> run(const Case& c, bool buffered) {
    TempFolder dir;
    const std::string path = dir.write("data", bytesOf(c.size));
    int64_t length = c.size;
    FileInputStream stream(pathOf(path));
    PlainFile plain(path);
    std::vector<std::string> results;
    for (const Step& step : c.steps) {
        std::string result;
        switch (step.op) {
        case Op::Read:
            result = outcome([&] {
                std::string got(size_t(step.n), '\0');
                const int64_t count = buffered ? stream.read(got.data(), step.n) : plain.read(got.data(), step.n);
                // Cutting to the count keeps unread bytes out of the hash. The hash stands in for
                // the content, so a mismatch in a large read prints a short line.
                got.resize(size_t(count < 0 ? 0 : count));
                return "read " + std::to_string(count) + " " + std::to_string(std::hash<std::string>()(got));
            });
            break;
        case Op::PutBack:
            result = outcome([&] {
                // One byte serves for every count, so putBack must go by the count alone and not
                // read the bytes it is handed.
                char dummy[1] = {0};
                if (buffered) {
                    stream.putBack(dummy, step.n);
                    return std::string("ok");
                }
                return std::string(plain.putBack(step.n) ? "ok" : "throws");
            });
            break;
        case Op::Seek:
            result = outcome([&] {
                if (buffered) {
                    stream.seekgImpl(step.n, step.origin);
                    return std::string("ok");
                }
                return std::string(plain.seek(step.n, step.origin) ? "ok" : "throws");
            });
            break;
        case Op::Tell: result = std::to_string(buffered ? stream.tellg() : plain.tell()); break;
        case Op::Eof: result = (buffered ? stream.eof() : plain.eof()) ? "end" : "not end"; break;
        case Op::Grow:
            // Each run has a file of its own: both grow the same way.
            grow(path, length, step.n);
            result = "grown";
            break;
        }
        results.push_back(result);
    }
    return results;
}

// Cases are written relative to the buffer size, so they keep hitting its edges if it changes.
// ReadsAcrossRefills stands at B + 14 before its seek of -30000; with B below 29986 both streams
// would refuse that seek and the case would test less.
constexpr int64_t B = FileInputStream::kBufferSize;
constexpr SeekOrigin Begin = SeekOrigin::Begin, Current = SeekOrigin::Current, End = SeekOrigin::End;

// PutBackOverARefillSeeksBack reads to B - 2 and then 4 more bytes across the edge, so putting 4
// back lands before the second load. In FileGrowingWhileRead the file reaches 10 + 5 + 3 = 18
// bytes, but seeks still go by the 10 at open: seek(12, Begin) is refused and seek(-9, End) lands
// on 1.
const std::vector<Case> kCases = {
    {"SmallReadsAndPutBack",
     100,
     {read(9), putBack(5), read(9), putBack(9), tell(), read(200), eof(), read(1), eof(), putBack(3), eof(), read(3),
      tell(), eof()}},
    {"ReadingExactlyToTheEndIsNoEndYet", 64, {read(64), eof(), tell(), read(1), eof(), tell()}},
    {"ReadsAcrossRefills",
     3 * B + 123,
     {read(B - 6), read(10), putBack(10), read(20), tell(), seek(-30000, Current), read(5), seek(2 * B + 7, Begin),
      read(9), putBack(9), read(9), seek(0, End), read(1), eof(), seek(-5, End), read(10), eof(), tell()}},
    {"PutBackOverARefillSeeksBack", 2 * B, {read(B - 2), read(4), putBack(4), tell(), read(4), putBack(3), read(8)}},
    {"LargeReadsBypassTheBuffer",
     4 * B,
     {read(3), read(B + 100), putBack(100), read(200), putBack(B), tell(), read(10 * B), eof(), tell(),
      seek(0, Begin), eof(), read(3), tell()}},
    {"SeeksOutOfBounds",
     50,
     {seek(1, End), tell(), seek(-1, Begin), seek(-1, Current), tell(), read(4), seek(47, Current), tell(),
      seek(50, Begin), read(1), eof(), seek(0, End), eof(), putBack(51), tell()}},
    {"EmptyFile", 0, {read(1), eof(), tell(), seek(0, Begin), eof(), seek(0, End), seek(1, End), putBack(1), read(1)}},
    {"FileGrowingWhileRead",
     10,
     {read(4), grow(5), read(20), eof(), grow(3), read(5), eof(), seek(0, Current), read(5), tell(), seek(12, Begin),
      seek(-2, Current), seek(-9, End), read(3), tell()}},
    {"GrowthPastTheBufferedBytes", B + 10, {read(B + 8), grow(B), read(B), tell(), read(B), eof(), tell()}},
};

// GoogleTest finds this by argument lookup and prints the name instead of the raw bytes of the
// case.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class FileInputBuffer : public testing::TestWithParam<Case> {};

TEST_P(FileInputBuffer, BehavesAsThePlainStream) {
    const Case& c = GetParam();
    const std::vector<std::string> plain = run(c, false), buffered = run(c, true);
    // Must stop the test on a mismatch, since the loop below indexes both lists with one counter.
    ASSERT_EQ(plain.size(), buffered.size());
    for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(buffered[i], plain[i]) << "step " << i;
}

// The names become part of the test names, so they have to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, FileInputBuffer, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(FileInputBufferState, MovesWithTheStreamAndIsDroppedOnReopen) {
    TempFolder dir;
    const std::string a = dir.write("a", bytesOf(300)), b = dir.write("b", "xyz");
    FileInputStream first(pathOf(a));
    char bytes[8];
    ASSERT_EQ(first.read(bytes, 5), 5);
    FileInputStream moved(std::move(first));
    // The position is that of the caller, 5 bytes in, however far the buffer has read ahead in the
    // file.
    EXPECT_EQ(moved.tellg(), 5);
    ASSERT_EQ(moved.read(bytes, 3), 3);
    EXPECT_EQ(std::string(bytes, 3), bytesOf(3, 5));
    // The stream moved from counts as closed, so even asking for its position throws.
    EXPECT_THROW(first.tellg(), Exception);

    FileInputStream assigned;
    assigned = std::move(moved);
    // The position must have travelled through both moves: 8 bytes read less 3 put back gives 5.
    assigned.putBack(bytes, 3);
    EXPECT_EQ(assigned.tellg(), 5);
    assigned.close();
    assigned.open(pathOf(b));
    EXPECT_EQ(assigned.tellg(), 0);
    // Asking for 8 bytes gives just the 3 of the new file; anything left over from the first file
    // would show up here.
    EXPECT_EQ(assigned.read(bytes, 8), 3);
    EXPECT_EQ(std::string(bytes, 3), "xyz");
    EXPECT_TRUE(assigned.eof());
}

TEST(FileInputBufferState, AFifoIsRefusedAtOpen) {
    // A stream needs the size at open, which a FIFO has not. A reader and
    // writer end held here keeps the open from waiting for a writer.
    TempFolder dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening for both reading and writing succeeds on Linux without a partner. The three bytes
    // written next make sure that the refusal is not due to an empty pipe.
    const int holder = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::write(holder, "abc", 3), 3);
    try {
        FileInputStream in(pathOf(fifo));
        ADD_FAILURE() << "a FIFO opened";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open/read/write file \"" + fifo + "\"");
    }
    // The same refusal through open on an existing object, which has to end up closed again.
    FileInputStream reused;
    EXPECT_THROW(reused.open(pathOf(fifo)), Exception);
    EXPECT_FALSE(reused.isOpen()) << "a failed open leaves the stream closed";
    ::close(holder);
}

} // namespace
