#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/ZipVfs.h"
#include "NorixLib/io/tests/TempFolder.h"

using namespace Norix;
using namespace Norix::Io;
using NorixTest::TempFolder;

namespace {
Path p(const std::string& text) { return Path(String::fromUtf8(text.c_str(), '?')); }

bool haveTool(const char* name) { return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0; }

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
    run("cd '" + dir / "src" + "' && zip -r " + options + " '" + archive + "' a");
    return archive;
}

class ZipTools : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveTool("zip") || !haveTool("unzip")) GTEST_SKIP() << "zip and unzip are not installed";
    }
};
} // namespace

TEST_F(ZipTools, ListsAndReadsAnArchiveOfTheZipTool) {
    TempFolder dir;
    ZipVfs vfs(p(makeArchive(dir)));
    EXPECT_EQ(names(vfs.getFiles(p("a"), {}, {})), (std::vector<std::string>{"a/b", "a/x.txt"}));
    EXPECT_EQ(names(vfs.getFiles(p("a"), GetFiles::Recursive, {})), (std::vector<std::string>{"a/b", "a/b/y.png", "a/x.txt"}));
    const String png[] = {String(u"PNG")};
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
    EXPECT_EQ(vfs.getVfsId(), ZipVfs(p(dir / "t.zip")).getVfsId());
    EXPECT_TRUE(ZipVfs::isZipFile(p(dir / "t.zip")));
    EXPECT_FALSE(ZipVfs::isZipFile(p(dir / "src/a/x.txt")));
    EXPECT_THROW(ZipVfs(p(dir / "src/a/x.txt")), Exception);

    // The same archive in memory.
    std::string bytes = NorixTest::readAll(dir / "t.zip");
    ArrayView<const std::byte> view(reinterpret_cast<const std::byte*>(bytes.data()), int64_t(bytes.size()));
    ZipVfs memory(view);
    EXPECT_EQ(contentOf(memory, "a/x.txt"), "hello");
    EXPECT_FALSE(memory.getFileTimeStamp(p("a/x.txt"), TimeStampType::LastWrite));
    EXPECT_EQ(memory.getVfsId(), ZipVfs(view).getVfsId());
    std::string junk = "PK not an archive";
    EXPECT_THROW(ZipVfs(ArrayView<const std::byte>(reinterpret_cast<const std::byte*>(junk.data()), 17)), Exception);
}

TEST_F(ZipTools, ReadsEntriesEncryptedWithAPassword) {
    TempFolder dir;
    ZipVfs vfs(p(makeArchive(dir, "-P s3cret")));
    EXPECT_THROW(vfs.openForReading(p("a/x.txt")), Exception);
    vfs.setPassword(String(u"wrong"));
    EXPECT_THROW(vfs.openForReading(p("a/x.txt")), Exception);
    vfs.setPassword(String(u"s3cret"));
    EXPECT_EQ(contentOf(vfs, "a/x.txt"), "hello");
}

TEST_F(ZipTools, AFalseDeclaredSizeIsAnErrorNotAnAllocation) {
    TempFolder dir;
    std::string archive = makeArchive(dir, "-0");
    // Patch the central directory's uncompressed size of a/x.txt to 3 GiB.
    std::string bytes = NorixTest::readAll(archive);
    size_t central = bytes.find("PK\x01\x02");
    while (central != std::string::npos && bytes.compare(central + 46, 7, "a/x.txt") != 0)
        central = bytes.find("PK\x01\x02", central + 4);
    ASSERT_NE(central, std::string::npos);
    bytes[central + 24] = 0; bytes[central + 25] = 0; bytes[central + 26] = 0; bytes[central + 27] = char(0xC0);
    ArrayView<const std::byte> view(reinterpret_cast<const std::byte*>(bytes.data()), int64_t(bytes.size()));
    ZipVfs vfs(view);
    EXPECT_THROW(vfs.openForReading(p("a/x.txt")), Exception);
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
        builder.addFile(p("d/\xC3\xA9.txt"), ArrayView<const std::byte>(reinterpret_cast<const std::byte*>(memory.data()), 11));
        for (const char* bad : {"../evil", "/abs", "a/../../evil", "C:/x"})
            EXPECT_THROW(builder.addFile(p(bad), p(dir / "disk.txt")), Exception) << bad;
        builder.finalize();
    }
    EXPECT_EQ(run("unzip -t '" + dir / "out.zip" + "'"), 0);
    ASSERT_EQ(run("cd '" + dir.path() + "' && unzip -o out.zip"), 0);
    EXPECT_EQ(NorixTest::readAll(dir / "d/disk.txt"), "from disk");
    EXPECT_EQ(NorixTest::readAll(dir / "d/\xC3\xA9.txt"), "from memory");

    dir.write("keep.zip", "existing");
    {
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
    EXPECT_EQ(names(vfs.getFiles(p(""), GetFiles::Recursive, {})), std::vector<std::string>{"ok.txt"});
}

TEST(ZipNames, SafeEntryNames) {
    struct Case { const char16_t* name; bool safe; } cases[] = {
        {u"a/b.txt", true}, {u"a/../b", true}, {u"./a", true}, {u"../a", false}, {u"a/../../b", false},
        {u"/etc/passwd", false}, {u"C:/x", false}, {u"", false}, {u"..", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isSafeEntryName(c.name), c.safe) << String(c.name).toStdString();
}
