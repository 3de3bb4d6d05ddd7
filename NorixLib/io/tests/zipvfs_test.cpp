/*
 * Checks reading zip archives through ZipVfs and writing them through ZipArchiveBuilder. Tests on
 * the ZipTools fixture compare both with the zip and unzip programs, working in a temporary
 * folder, and are skipped where those are not installed. The remaining tests build their archives
 * byte by byte, which lets them state flags, methods and sizes freely. Content is read back
 * through contentOf, so a failure to open and a failure while reading both surface as an exception
 * from one call.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/VirtualFileSystem.h"
#include "NorixLib/io/ZipVfs.h"
#include "NorixLib/io/tests/RawZip.h"
#include "NorixLib/io/tests/TempFolder.h"

using namespace Norix;
using namespace Norix::Io;
using NorixTest::TempFolder;

namespace {
// Text is taken as UTF-8, so the two bytes "\xC3\xA9" become one letter of the path.
Path p(const std::string& text) { return Path(String::fromUtf8(text.c_str(), '?')); }

// The shell's "command -v" exits with 0 when it finds the program. The name enters the command
// unquoted, so pass plain program names.
bool haveTool(const char* name) { return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0; }

// Returns the status of std::system, where 0 means success. In a chain such as "cd x && zip y" the
// appended redirection applies to the last command, so an error from cd would still be printed.
int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

std::vector<std::string> names(const Stack<Path>& paths) {
    std::vector<std::string> out;
    for (const Path& path : paths) out.push_back(path.genericStr().toStdString());
    // Archive order follows the zip tool's walk; compare as sets.
    std::sort(out.begin(), out.end());
    return out;
}

std::string contentOf(const IVirtualFileSystem& vfs, const char* name) {
    auto in = vfs.openForReading(p(name));
    // Collects blocks until read returns 0, the end of the entry. The 100000-byte y.png needs at
    // least 25 rounds with this buffer, so reading across block borders is covered too.
    std::string out;
    char buffer[4096];
    while (int64_t n = in->read(buffer, sizeof buffer)) out.append(buffer, size_t(n));
    return out;
}

/// An archive made by the zip tool: a/x.txt, a/b/, a/b/y.png (optionally encrypted).
std::string makeArchive(const TempFolder& dir, const std::string& options = "") {
    dir.write("src/a/x.txt", "hello");
    dir.write("src/a/b/y.png", std::string(100000, 'p'));
    std::string archive = dir / "t.zip";
    // The operator / binds tighter than +, so the paths are joined before the command is put
    // together. Changing to src first makes the stored names start with "a/" instead of the
    // temporary folder's path. The options precede the archive name, as in "-P s3cret".
    run("cd '" + dir / "src" + "' && zip -r " + options + " '" + archive + "' a");
    return archive;
}

class ZipTools : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running.
        if (!haveTool("zip") || !haveTool("unzip")) GTEST_SKIP() << "zip and unzip are not installed";
    }
};
} // namespace

TEST_F(ZipTools, ListsAndReadsAnArchiveOfTheZipTool) {
    TempFolder dir;
    ZipVfs vfs(p(makeArchive(dir)));
    // Without Recursive the listing holds the folder's direct children, folders included, and does
    // not descend into a/b.
    EXPECT_EQ(names(vfs.getFiles(p("a"), {}, {})), (std::vector<std::string>{"a/b", "a/x.txt"}));
    EXPECT_EQ(names(vfs.getFiles(p("a"), GetFiles::Recursive, {})), (std::vector<std::string>{"a/b", "a/b/y.png", "a/x.txt"}));
    const String png[] = {String(u"PNG")};
    // The extension filter ignores case, "PNG" finding y.png, and drops the folder a/b. Entry
    // names themselves are case-sensitive, as the A/X.TXT check below shows.
    EXPECT_EQ(names(vfs.getFiles(p("a"), GetFiles::Recursive, png)), std::vector<std::string>{"a/b/y.png"});
    EXPECT_EQ(names(vfs.getFiles(p(""), {}, {})), std::vector<std::string>{"a"});
    EXPECT_TRUE(vfs.fileExists(p("a/x.txt")));
    EXPECT_FALSE(vfs.fileExists(p("A/X.TXT")));
    EXPECT_EQ(vfs.fileSize(p("a/b/y.png")).valueOr(0), 100000);
    EXPECT_EQ(contentOf(vfs, "a/x.txt"), "hello");
    EXPECT_EQ(contentOf(vfs, "a/b/y.png"), std::string(100000, 'p'));
    EXPECT_THROW(vfs.openForReading(p("a/missing")), Exception);
    EXPECT_TRUE(vfs.getFileTimeStamp(p("a/x.txt"), TimeStampType::LastWrite));
    EXPECT_FALSE(vfs.getFileTimeStamp(p("a/missing"), TimeStampType::LastWrite));
    EXPECT_TRUE(vfs.fileId(p("a/x.txt")));
    // A second object opened on the same archive must report the same id.
    EXPECT_EQ(vfs.getVfsId(), ZipVfs(p(dir / "t.zip")).getVfsId());
    EXPECT_TRUE(ZipVfs::isZipFile(p(dir / "t.zip")));
    EXPECT_FALSE(ZipVfs::isZipFile(p(dir / "src/a/x.txt")));
    EXPECT_THROW(ZipVfs(p(dir / "src/a/x.txt")), Exception);
    // Archive names map as UTF-8: "\xC3\xA9.zip" opens that file and no other.
    dir.write("\xC3\xA9.zip", NorixTest::readAll(dir / "t.zip"));
    // If the letter were replaced by '_' on the way to the file system, this text would be opened
    // instead and the constructor would throw.
    dir.write("_.zip", "decoy");
    EXPECT_EQ(contentOf(ZipVfs(p(dir / "\xC3\xA9.zip")), "a/x.txt"), "hello");

    // The same archive in memory.
    std::string bytes = NorixTest::readAll(dir / "t.zip");
    // The view points into the string's buffer, so the string is declared first and stays
    // unchanged while the archive is used.
    ArrayView<const std::byte> view(reinterpret_cast<const std::byte*>(bytes.data()), int64_t(bytes.size()));
    ZipVfs memory(view);
    EXPECT_EQ(contentOf(memory, "a/x.txt"), "hello");
    // An archive in memory has no time stamp to give, even for an entry it holds.
    EXPECT_FALSE(memory.getFileTimeStamp(p("a/x.txt"), TimeStampType::LastWrite));
    EXPECT_EQ(memory.getVfsId(), ZipVfs(view).getVfsId());
    // Starts with the same two letters as a zip signature, so a test of those alone would accept
    // it. The text is 17 characters long, the length passed below.
    std::string junk = "PK not an archive";
    EXPECT_THROW(ZipVfs(ArrayView<const std::byte>(reinterpret_cast<const std::byte*>(junk.data()), 17)), Exception);
}

TEST_F(ZipTools, ReadsEntriesEncryptedWithAPassword) {
    TempFolder dir;
    ZipVfs vfs(p(makeArchive(dir, "-P s3cret")));
    EXPECT_THROW(vfs.openForReading(p("a/x.txt")), Exception);
    vfs.setPassword(String(u"wrong"));
    // The encryption header's check byte lets one wrong password in 256
    // through the opening; reading then fails on the data's checksum.
    EXPECT_THROW(contentOf(vfs, "a/x.txt"), Exception);
    // The password can be replaced on the same object, and the failed attempts before it leave no
    // trace.
    vfs.setPassword(String(u"s3cret"));
    EXPECT_EQ(contentOf(vfs, "a/x.txt"), "hello");
}

TEST_F(ZipTools, APasswordWithANonAsciiLetterIsItsUtf8Bytes) {
    TempFolder dir;
    ZipVfs vfs(p(makeArchive(dir, "-P 'gr\xC3\xBCn'")));
    // Here the letter is one UTF-16 unit, while the zip program was given the bytes C3 BC. The
    // entry decrypts when the password is converted to UTF-8.
    vfs.setPassword(String(u"gr\u00FCn"));
    EXPECT_EQ(contentOf(vfs, "a/x.txt"), "hello");
}

TEST_F(ZipTools, AFalseDeclaredSizeIsAnErrorNotAnAllocation) {
    TempFolder dir;
    // The option -0 stores the data uncompressed.
    std::string archive = makeArchive(dir, "-0");
    // Patch the central directory's uncompressed size of a/x.txt to 3 GiB.
    std::string bytes = NorixTest::readAll(archive);
    size_t central = bytes.find("PK\x01\x02");
    // Walks the central directory headers until the one for a/x.txt. A header's name begins at
    // offset 46, and the search resumes 4 bytes on, past the signature just found.
    while (central != std::string::npos && bytes.compare(central + 46, 7, "a/x.txt") != 0)
        central = bytes.find("PK\x01\x02", central + 4);
    ASSERT_NE(central, std::string::npos);
    // The uncompressed size is at offset 24, low byte first: 00 00 00 C0 reads as 0xC0000000,
    // which is 3 GiB. The entry really holds 5 bytes.
    bytes[central + 24] = 0; bytes[central + 25] = 0; bytes[central + 26] = 0; bytes[central + 27] = char(0xC0);
    ArrayView<const std::byte> view(reinterpret_cast<const std::byte*>(bytes.data()), int64_t(bytes.size()));
    ZipVfs vfs(view);
    EXPECT_THROW(vfs.openForReading(p("a/x.txt")), Exception);
    // One bad entry must not spoil its neighbours in the same archive.
    EXPECT_EQ(contentOf(vfs, "a/b/y.png").size(), 100000u);
}

TEST_F(ZipTools, BuiltArchivesReadByUnzip) {
    TempFolder dir;
    dir.write("disk.txt", "from disk");
    const std::string memory = "from memory";
    {
        ZipArchiveBuilder builder(p(dir / "out.zip"));
        builder.addDirectory(p("d"));
        builder.addFile(p("d/disk.txt"), p(dir / "disk.txt"));
        // 11 is the length of "from memory".
        builder.addFile(p("d/\xC3\xA9.txt"), ArrayView<const std::byte>(reinterpret_cast<const std::byte*>(memory.data()), 11));
        // Parent steps, a leading slash and a drive letter are refused as entry names. The
        // refusals leave the builder usable, since finalize succeeds right after them.
        for (const char* bad : {"../evil", "/abs", "a/../../evil", "C:/x"})
            EXPECT_THROW(builder.addFile(p(bad), p(dir / "disk.txt")), Exception) << bad;
        builder.finalize();
        // A finalized builder holds no archive: a second finalize and a late
        // entry are errors, not calls on an archive that is gone.
        try {
            builder.finalize();
            ADD_FAILURE() << "a second finalize succeeded";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Failed to create zip archive: already finalized");
        }
        EXPECT_THROW(builder.addDirectory(p("late")), Exception);
    }
    EXPECT_EQ(run("unzip -t '" + dir / "out.zip" + "'"), 0);
    // The option -o overwrites without asking, so unzip cannot stop and wait for an answer.
    ASSERT_EQ(run("cd '" + dir.path() + "' && unzip -o out.zip"), 0);
    EXPECT_EQ(NorixTest::readAll(dir / "d/disk.txt"), "from disk");
    EXPECT_EQ(NorixTest::readAll(dir / "d/\xC3\xA9.txt"), "from memory");

    dir.write("keep.zip", "existing");
    {
        // A builder destroyed without finalize must leave the target as it was: the existing file
        // keeps its content here, and no file appears in the next case.
        ZipArchiveBuilder unfinished(p(dir / "keep.zip"));
        unfinished.addDirectory(p("x"));
    }
    EXPECT_EQ(NorixTest::readAll(dir / "keep.zip"), "existing");
    {
        ZipArchiveBuilder unfinished(p(dir / "never.zip"));
    }
    EXPECT_FALSE(fileExists(p(dir / "never.zip")));
}

TEST_F(ZipTools, EntriesLeadingOutsideAreNotListed) {
    TempFolder dir;
    dir.write("w/inner/ok.txt", "ok");
    dir.write("w/evil.txt", "evil");
    // zip keeps "../" in names stored from a relative path outside the folder.
    run("cd '" + dir / "w/inner" + "' && zip '" + dir / "bad.zip" + "' ok.txt ../evil.txt");
    ZipVfs vfs(p(dir / "bad.zip"));
    // The archive holds ok.txt and ../evil.txt, and the second is left out of the listing.
    EXPECT_EQ(names(vfs.getFiles(p(""), GetFiles::Recursive, {})), std::vector<std::string>{"ok.txt"});
}

TEST(ZipNames, SafeEntryNames) {
    // A ".." part is refused wherever it stands: "a/../b" would stay inside the folder and still
    // counts as unsafe, while a "." part is accepted.
    struct Case { const char16_t* name; bool safe; } cases[] = {
        {u"a/b.txt", true}, {u"a/../b", false}, {u"./a", true}, {u"../a", false}, {u"a/../../b", false},
        {u"/etc/passwd", false}, {u"C:/x", false}, {u"", false}, {u"..", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isSafeEntryName(c.name), c.safe) << String(c.name).toStdString();
}

namespace {
/// A one-entry archive "x.txt" holding "hello" stored as given: the entry's
/// flags (bit 0 encrypted, bit 6 strong encryption) and compression method.
std::string oneEntryArchive(uint16_t flags, uint16_t method) {
    std::string out;
    // Zip numbers are stored low byte first, so 0x04034B50 comes out as the bytes 50 4B 03 04,
    // "PK" and two more. The parameter is wider than 16 bits so that u32 can pass its halves
    // without a cast.
    auto u16 = [&out](uint32_t v) { out += char(v & 0xFF); out += char(v >> 8 & 0xFF); };
    auto u32 = [&u16](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
    const std::string name = "x.txt", data = "hello";
    // The CRC-32 of "hello", written to both headers. It has to change together with the data, or
    // the stored case fails when read.
    const uint32_t crc = 0x3610A686;
    // Local header. The date 0x21 is month 1 and day 1 in the DOS layout (1 << 5 | 1), because a
    // month or day of zero is no valid date. Both sizes are 5 whatever the method says, as the
    // data is put in unchanged.
    u32(0x04034B50); u16(20); u16(flags); u16(method); u16(0); u16(0x21);
    u32(crc); u32(uint32_t(data.size())); u32(uint32_t(data.size())); u16(uint32_t(name.size())); u16(0);
    out += name + data;
    // Offset of the central directory: 30 bytes of local header, 5 of name and 5 of data make 40.
    // The end record needs it, so it is taken before anything more is appended.
    const uint32_t central = uint32_t(out.size());
    // Repeats the flags, method, checksum and sizes of the local header; the two must agree. The
    // last field is the local header's offset, 0 because the entry comes first.
    u32(0x02014B50); u16(20); u16(20); u16(flags); u16(method); u16(0); u16(0x21);
    u32(crc); u32(uint32_t(data.size())); u32(uint32_t(data.size())); u16(uint32_t(name.size()));
    u16(0); u16(0); u16(0); u16(0); u32(0); u32(0);
    out += name;
    const uint32_t centralSize = uint32_t(out.size()) - central;
    // End record: one entry on this disk and one in total, then the directory's size, 46 + 5 = 51
    // bytes, its offset and an empty archive comment.
    u32(0x06054B50); u16(0); u16(0); u16(1); u16(1); u32(centralSize); u32(central); u16(0);
    return out;
}
} // namespace

// Methods the zip library cannot decode fail cleanly; under the sanitizer
// build this also shows that refusing them leaks nothing.
TEST(ZipVfsMemory, EntriesOfUnsupportedMethodsAreRefused) {
    struct Case { const char* what; uint16_t flags, method; bool readable; } cases[] = {
        {"stored", 0, 0, true},
        {"strong encryption", 0x41, 0, false},
        {"unknown compression", 0, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = oneEntryArchive(c.flags, c.method);
        // The constructor accepts all three archives; a refusal comes when the entry is opened.
        ZipVfs vfs(ArrayView<const std::byte>(reinterpret_cast<const std::byte*>(bytes.data()), int64_t(bytes.size())));
        // Setting a password must not change the outcome: the stored entry is not flagged as
        // encrypted and still reads, and the other two stay refused.
        for (const char* password : {"", "pw"}) {
            vfs.setPassword(String::fromUtf8(password, '?'));
            if (c.readable) {
                EXPECT_EQ(contentOf(vfs, "x.txt"), "hello");
            } else {
                EXPECT_THROW(vfs.openForReading(p("x.txt")), Exception);
            }
        }
    }
}

namespace {
/// A raw deflate stream of `chunks` MiB of zeros, built from one MiB's
/// compressed block repeated (each block starts after a full flush, so
/// the blocks do not refer back), and its CRC-32.
std::pair<std::string, uint32_t> deflatedZeros(int chunks) {
    const std::string zeros(1 << 20, '\0');
    z_stream z{};
    // Negative window bits give raw deflate data without the zlib header and trailer, the form a
    // zip entry holds.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    auto run = [&z](const std::string& in, int flush) {
        std::string out(1 << 16, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = uInt(in.size());
        std::string produced;
        // A completely filled output buffer means deflate may have more to deliver, so it is
        // called again until some room is left.
        do {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = uInt(out.size());
            deflate(&z, flush);
            produced.append(out.data(), out.size() - z.avail_out);
        } while (z.avail_out == 0);
        return produced;
    };
    std::string stream = run(zeros, Z_FULL_FLUSH);
    // Compressed after a full flush, which ends on a byte border and forgets earlier data. Its
    // bytes can therefore be appended repeatedly and still decode.
    const std::string block = run(zeros, Z_FULL_FLUSH);
    stream.reserve(stream.size() * size_t(chunks));
    // Starts at 1 because the stream already contains the first MiB.
    for (int i = 1; i < chunks; ++i) stream += block;
    // No input is left, but Z_FINISH writes the final block that marks the end of the stream.
    stream += run(std::string(), Z_FINISH);
    deflateEnd(&z);
    const uLong one = crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), uInt(zeros.size()));
    uLong crc = one;
    // Derives the checksum of the joined data from those of its parts and the second part's
    // length, so 2 GiB never have to be produced and hashed.
    for (int i = 1; i < chunks; ++i) crc = crc32_combine(crc, one, 1 << 20);
    return {stream, uint32_t(crc)};
}
} // namespace

// Memory is measured in a child, which reads the whole entry through the
// file system and reports its peak resident size.
TEST(ZipVfsBomb, ATwoGibibyteEntryIsReadThroughAStreamInLittleMemory) {
    const int chunks = 2048;
    auto [deflated, crc] = deflatedZeros(chunks);
    ASSERT_LT(deflated.size(), 3u << 20);
    // 8 is the deflate method. The count is widened before the shift, because 2048 << 20 is
    // 2147483648, one more than a 32-bit int can hold.
    NorixTest::RawZipEntry entry{"zeros.bin", deflated, 8, crc, int64_t(chunks) << 20, -1};
    TempFolder dir;
    const std::string archive = dir.write("bomb.zip", NorixTest::rawZip({entry}));
    // Given back before the fork, so the child does not start with these pages counted in its own
    // memory.
    deflated.clear();
    deflated.shrink_to_fit();

    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        // If reading throws, these values are still sent, and the parent's comparison with 2048
        // fails.
        long result[2] = {-1, -1};
        try {
            ZipVfs vfs(p(archive));
            auto in = vfs.openForReading(p("zeros.bin"));
            std::vector<char> buffer(1 << 16);
            int64_t total = 0;
            while (int64_t n = in->read(buffer.data(), int64_t(buffer.size()))) total += n;
            struct rusage usage {};
            ::getrusage(RUSAGE_SELF, &usage);
            result[0] = long(total >> 20);
            result[1] = usage.ru_maxrss; // KiB
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
        (void)!::write(pipeEnds[1], result, sizeof result);
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    long result[2] = {0, 0};
    // The parent has closed its own write end, so a child that dies early makes read return 0
    // instead of blocking forever.
    const ssize_t got = ::read(pipeEnds[0], result, sizeof result);
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Checked after waitpid, so the child is reaped even when this assertion ends the test.
    ASSERT_EQ(got, ssize_t(sizeof result));
    EXPECT_EQ(result[0], chunks) << "MiB read";
    // The limit is 300 MiB, far below the 2048 MiB read, so holding the unpacked entry in memory
    // would exceed it.
    EXPECT_LT(result[1], 300L * 1024) << "peak KiB";
}

// An archive answers a time stamp only for the names it holds: in a combined
// file system a later member's own file then keeps its own time.
TEST(ZipVfsTimes, AnArchiveTimesOnlyItsOwnEntries) {
    TempFolder dir;
    dir.write("t.zip", NorixTest::rawZip({NorixTest::storedEntry("in.txt", "zip")}));
    dir.write("files/only.txt", "folder");
    const std::string folderFile = dir / "files/only.txt";
    // Access time first, then modification time, the order utimensat expects.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}}; // 2001, long before the archive
    ASSERT_EQ(::utimensat(AT_FDCWD, folderFile.c_str(), old, 0), 0);
    CombinedVfs combined;
    // The archive is added ahead of the folder. Were it to answer for names it does not hold,
    // only.txt would get a time from the archive.
    combined.addFileSystem(makeSharedPtr<ZipVfs>(p(dir / "t.zip")));
    combined.addFileSystem(makeSharedPtr<DirectoryVfs>(p(dir / "files")));
    const Optional<TimeStamp> archived = combined.getFileTimeStamp(p("in.txt"), TimeStampType::LastWrite);
    const Optional<TimeStamp> own = combined.getFileTimeStamp(p("only.txt"), TimeStampType::LastWrite);
    // Both values are dereferenced below, so the test must stop here if either is empty.
    ASSERT_TRUE(archived && own);
    EXPECT_EQ(*own, *getFileTimeStamp(p(folderFile), TimeStampType::LastWrite));
    EXPECT_LT(*own, *archived);
}
