/*
 * Exercises reading through virtual file systems, then the helpers that read, write and create
 * whole files on the real disk. A directory file system resolves names below its root and refuses
 * those that lead out of it; a combined one asks its members in the order they were added, so the
 * first with a file supplies it. Failures show in different ways: the virtual file systems' open
 * and the writers throw, while readBinaryFile and the random-name creators return a result without
 * a value.
 */
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/VirtualFileSystem.h"
#include "NorixLib/io/tests/TempFolder.h"

using namespace Norix;
using namespace Norix::Io;
using NorixTest::TempFolder;

namespace {
Path p(const std::string& text) { return Path(String::fromUtf8(text.c_str(), '?')); }

// Makes a single read and shrinks the buffer to the count returned, so it suits contents of at
// most 4096 bytes, as in these tests.
std::string readAllOf(SeekableBinaryInputStream& in) {
    std::string out(4096, '\0');
    out.resize(size_t(in.read(out.data(), 4096)));
    return out;
}
} // namespace

TEST(DirectoryVfs, JoinsTheRootAndStaysInsideIt) {
    TempFolder outside, dir;
    outside.write("secret", "no");
    dir.write("root/a.txt", "abc");
    dir.write("root/sub/b.txt", "b");
    // The name starts with the text "root", so comparing paths as plain strings would wrongly take
    // it for something inside the root.
    dir.write("rootsibling", "no");
    DirectoryVfs vfs(p(dir / "root"));
    EXPECT_TRUE(vfs.fileExists(p("a.txt")));
    // The fallback of -1 cannot equal a real size, so a missing value fails the check.
    EXPECT_EQ(vfs.fileSize(p("a.txt")).valueOr(-1), 3);
    // ".." is allowed as long as the resolved path stays below the root.
    EXPECT_EQ(readAllOf(*vfs.openForReading(p("sub/../a.txt"))), "abc");
    EXPECT_EQ(vfs.getFiles(p("sub"), {}, {}).size(), 1);
    EXPECT_EQ(vfs.getFiles(p("sub"), {}, {})[0].genericStr().toStdString(), dir / "root/sub/b.txt");
    // Nothing outside the root is reachable, by ".." or by an absolute part.
    for (std::string escape : {std::string("../rootsibling"), std::string("sub/../../rootsibling"), outside / "secret",
                               std::string("..")}) {
        // The same refusal takes four forms: false, no size, an exception and an empty list.
        EXPECT_FALSE(vfs.fileExists(p(escape))) << escape;
        EXPECT_FALSE(vfs.fileSize(p(escape))) << escape;
        EXPECT_THROW(vfs.openForReading(p(escape)), Exception) << escape;
        EXPECT_EQ(vfs.getFiles(p(escape), {}, {}).size(), 0) << escape;
    }
    // Listed paths begin with the root as it was given, ".." and all.
    dir.write("other/c.txt", "c");
    DirectoryVfs roundabout(p(dir / "other/../root"));
    ASSERT_EQ(roundabout.getFiles(p("sub"), {}, {}).size(), 1);
    EXPECT_EQ(roundabout.getFiles(p("sub"), {}, {})[0].genericStr().toStdString(), dir / "other/../root/sub/b.txt");
    EXPECT_EQ(readAllOf(*roundabout.openForReading(p("a.txt"))), "abc");
    // The root's own text passes through "other", but that does not make "other" reachable.
    EXPECT_FALSE(roundabout.fileExists(p("../other/c.txt")));
    // The id follows from the root path, not from the object: two instances with one path agree,
    // and the case of letters counts.
    EXPECT_EQ(DirectoryVfs(p("/x/a")).getVfsId(), DirectoryVfs(p("/x/a")).getVfsId());
    EXPECT_NE(DirectoryVfs(p("/x/a")).getVfsId(), DirectoryVfs(p("/x/A")).getVfsId());
    EXPECT_NE(DirectoryVfs(p("/x/a")).getVfsId(), SystemVfs().getVfsId());
}

TEST(CombinedVfs, AsksMembersInOrder) {
    CombinedVfs none;
    EXPECT_FALSE(none.fileExists(p("a.txt")));
    EXPECT_FALSE(none.fileSize(p("a.txt")));
    EXPECT_EQ(none.getFiles(p(""), {}, {}).size(), 0);
    EXPECT_THROW(none.openForReading(p("a.txt")), Exception);

    TempFolder one, two;
    one.write("a.txt", "1");
    two.write("a.txt", "22");
    two.write("b.txt", "b");
    CombinedVfs both;
    both.addFileSystem(SharedPtr<IVirtualFileSystem>(makeSharedPtr<DirectoryVfs>(p(one.path()))));
    FileId firstId = both.getVfsId();
    both.addFileSystem(SharedPtr<IVirtualFileSystem>(makeSharedPtr<DirectoryVfs>(p(two.path()))));
    // Adding a member changes the id, so an id taken earlier no longer stands for the present set.
    EXPECT_NE(both.getVfsId(), firstId);
    // Both folders hold a.txt, with 1 and 2 bytes; the answer 1 shows that the member added first
    // wins. b.txt is found by going on to the second.
    EXPECT_EQ(both.fileSize(p("a.txt")).valueOr(0), 1);
    EXPECT_EQ(readAllOf(*both.openForReading(p("b.txt"))), "b");
    // Listing joins the members' files without dropping equal names: a.txt twice and b.txt once
    // make 3.
    EXPECT_EQ(both.getFiles(p(""), {}, {}).size(), 3);
}

TEST(WholeFiles, ReadWriteAndRandomNames) {
    TempFolder dir;
    // The zero in the middle shows that the length does not stop at a terminator.
    const std::byte bytes[] = {std::byte{1}, std::byte{0}, std::byte{2}};
    writeBinaryFile(p(dir / "b.bin"), bytes);
    auto read = readBinaryFile(p(dir / "b.bin"));
    ASSERT_TRUE(read.hasValue());
    EXPECT_EQ(read.value().size(), 3);
    dir.write("empty", "");
    // An empty file is a success of size 0, unlike the missing file below, which yields an error
    // text.
    EXPECT_EQ(readBinaryFile(p(dir / "empty")).value().size(), 0);
    auto missing = readBinaryFile(p(dir / "missing"));
    ASSERT_FALSE(missing.hasValue());
    EXPECT_NE(missing.error().toStdString().find("Cannot open/read/write file"), std::string::npos);

    // The byte-order mark is written so that the read with Detect has something to tell the
    // encoding by.
    writeTextFile(p(dir / "t.txt"), String(u"a\nb"), TextEncoding::Utf16LittleEndian,
                  Flags<TextOutputStream::Open>(TextOutputStream::Open::Truncate) | TextOutputStream::Open::WriteByteOrderMark);
    EXPECT_EQ(readTextFile(p(dir / "t.txt"), TextEncoding::Detect, TextInputStream::Open::TranslateLineEnds).value().toStdString(), "a\nb");

    auto made = createRandomNamedDirectory(p(dir.path()));
    ASSERT_TRUE(made.hasValue());
    EXPECT_TRUE(dirExists(made.value()));
    auto tmp = createRandomNamedFile(p(dir.path()), String(u"tmp"));
    auto png = createRandomNamedFile(p(dir.path()), String(u"png"));
    ASSERT_TRUE(tmp.hasValue() && png.hasValue());
    // The extension is passed and reported without its dot.
    EXPECT_EQ(String(tmp.value().extension()).toStdString(), "tmp");
    EXPECT_EQ(String(png.value().extension()).toStdString(), "png");
    EXPECT_TRUE(fileExists(png.value()));
    // A missing parent folder is not created; the failure comes back as a result without a value.
    EXPECT_FALSE(createRandomNamedFile(p(dir / "missing"), String(u"x")).hasValue());
}

// The whole-file writers report what the disk could not take: the text
// writer's last bytes leave at its flush, before the file is closed.
TEST(WholeFiles, WritersReportAFullDisk) {
    // On Linux this device can be opened, but each write to it fails with "no space left", which
    // stands in for a full disk.
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    const Path full(String(u"/dev/full"));
    EXPECT_THROW(writeTextFile(full, String(u"abc"), TextEncoding::Utf8, TextOutputStream::Open::Truncate), Exception);
    const std::byte bytes[3] = {std::byte{1}, std::byte{2}, std::byte{3}};
    EXPECT_THROW(writeBinaryFile(full, ArrayView<const std::byte>(bytes, 3)), Exception);
}
