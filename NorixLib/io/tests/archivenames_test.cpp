// Zip and pack archives apply one rule to entry names: a name that leaves the
// archive's root is neither listed nor opened, and opening it fails like a
// missing entry. A zip's central entries that share one local entry keep
// only the first name.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/PackFileVfs.h"
#include "NorixLib/io/ZipVfs.h"
#include "NorixLib/io/tests/RawZip.h"
#include "NorixLib/testing/PackWriter.h"

using namespace Norix;
using namespace Norix::Io;

namespace {

Path p(const std::string& text) { return Path(String::fromUtf8(text.c_str(), '?')); }
// The view carries just the string's pointer and length, so the string must stay alive and
// unchanged for as long as an archive reads through the view. The tests hold the bytes in a local
// declared ahead of the file system, which is therefore destroyed first.
ArrayView<const std::byte> view(const std::string& bytes) {
    return ArrayView<const std::byte>(reinterpret_cast<const std::byte*>(bytes.data()), int64_t(bytes.size()));
}

std::string contentOf(const IVirtualFileSystem& vfs, const std::string& name) {
    auto in = vfs.openForReading(p(name));
    std::string out;
    char buffer[4096];
    while (int64_t n = in->read(buffer, sizeof buffer)) out.append(buffer, size_t(n));
    return out;
}

// Turns the outcome of an open into text that can be compared. The marker for success equals none
// of the expected messages, so an open that should have failed shows up as a mismatch.
std::string openError(const IVirtualFileSystem& vfs, const std::string& name) {
    try {
        vfs.openForReading(p(name));
    } catch (const Exception& e) {
        return e.what();
    }
    return "(opened)";
}

// The names cover both separators, absolute paths and drive prefixes with and without a slash.
// "a/../b.txt" would resolve to a place inside the root and is refused all the same: a ".."
// component is enough, whatever the path adds up to.
const char* const kHostileNames[] = {"../up.txt", "a/../../up.txt", "a/../b.txt", "..\\win.txt", "a\\..\\b.txt",
                                     "/abs.txt",  "\\abs.txt",      "C:/drive.txt", "c:drive.txt", ".."};

TEST(ArchiveEntryNames, TheRule) {
    for (const char* name : kHostileNames) EXPECT_FALSE(isSafeEntryName(String::fromUtf8(name, '?'))) << name;
    EXPECT_FALSE(isSafeEntryName(u""));
    // The explicit length of 3 keeps the embedded null and the "b" in the view. Measured up to its
    // terminator, the literal would be the harmless name "a".
    EXPECT_FALSE(isSafeEntryName(StringView(u"a\0b", 3)));
    // Dots are refused as a whole ".." component, not as characters: "a..b", "..a" and "..." are
    // ordinary names, and a single "." stays where it is.
    for (const char16_t* name : {u"a/b.txt", u"./a", u"a..b", u"..a/b..", u"a/.../b"}) {
        EXPECT_TRUE(isSafeEntryName(name)) << String(name).toStdString();
    }
}

struct ArchiveKind {
    const char* name;
    // Plain function pointers are enough because the lambdas in the table capture nothing.
    std::string (*make)(const std::vector<std::pair<std::string, std::string>>& files);
    std::unique_ptr<IVirtualFileSystem> (*open)(const std::string& bytes);
};

const ArchiveKind kKinds[] = {
    {"zip",
     [](const std::vector<std::pair<std::string, std::string>>& files) {
         std::vector<NorixTest::RawZipEntry> entries;
         for (const auto& [name, content] : files) entries.push_back(NorixTest::storedEntry(name, content));
         return NorixTest::rawZip(entries);
     },
     [](const std::string& bytes) -> std::unique_ptr<IVirtualFileSystem> { return std::make_unique<ZipVfs>(view(bytes)); }},
    {"pack",
     [](const std::vector<std::pair<std::string, std::string>>& files) {
         std::vector<NorixTest::PackEntry> entries;
         for (const auto& [name, content] : files) entries.push_back({name, content, true});
         return NorixTest::makePack(entries);
     },
     [](const std::string& bytes) -> std::unique_ptr<IVirtualFileSystem> {
         return std::make_unique<PackFileVfs>(view(bytes));
     }},
};

TEST(ArchiveEntryNames, HostileNamesAreRefusedAlikeByListingAndOpening) {
    for (const ArchiveKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        std::vector<std::pair<std::string, std::string>> files = {{"first.txt", "1"}};
        for (const char* name : kHostileNames) files.emplace_back(name, std::string("evil ") + name);
        // A good entry behind the refused ones shows that skipping a name does not end the walk
        // through the archive.
        files.emplace_back("last.txt", "2");
        const std::string bytes = kind.make(files);
        const auto vfs = kind.open(bytes);
        Stack<Path> listed = vfs->getFiles(p(""), GetFiles::Recursive, {});
        std::vector<std::string> names;
        for (const Path& path : listed) names.push_back(path.genericStr().toStdString());
        // Sorted so that the comparison does not depend on the order in which an archive lists its
        // files.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"first.txt", "last.txt"}));
        for (const char* name : kHostileNames) {
            SCOPED_TRACE(name);
            EXPECT_FALSE(vfs->fileExists(p(name)));
            EXPECT_FALSE(vfs->fileSize(p(name)));
            EXPECT_FALSE(vfs->fileId(p(name)));
            EXPECT_EQ(openError(*vfs, name), "Cannot open/read/write file \"" + p(name).nativeStr().toStdString() + "\"");
        }
        // The entries around them keep their bytes (the pack's offsets run on).
        EXPECT_EQ(contentOf(*vfs, "first.txt"), "1");
        EXPECT_EQ(contentOf(*vfs, "last.txt"), "2");
    }
}

TEST(ArchiveEntryNames, CentralEntriesSharingALocalEntryKeepOnlyTheFirstName) {
    std::vector<NorixTest::RawZipEntry> entries = {NorixTest::storedEntry("bomb.bin", std::string(1000, 'b')),
                                                   NorixTest::storedEntry("own.txt", "own")};
    for (int i = 0; i < 50; ++i) {
        // The copy brings the content and the other fields of the first entry along; just the name
        // and the link to the local entry differ.
        NorixTest::RawZipEntry alias = entries[0];
        alias.name = "alias" + std::to_string(i) + ".bin";
        alias.localOf = 0;
        entries.push_back(alias);
    }
    const std::string bytes = NorixTest::rawZip(entries);
    ZipVfs vfs(view(bytes));
    // The archive has 52 central entries, 2 with local entries of their own and 50 aliases of
    // entry 0, and 2 files remain.
    EXPECT_EQ(vfs.getFiles(p(""), GetFiles::Recursive, {}).size(), 2);
    EXPECT_EQ(contentOf(vfs, "bomb.bin"), std::string(1000, 'b'));
    EXPECT_EQ(contentOf(vfs, "own.txt"), "own");
    EXPECT_FALSE(vfs.fileExists(p("alias0.bin")));
    EXPECT_EQ(openError(vfs, "alias49.bin"), "Cannot open/read/write file \"alias49.bin\"");
}

} // namespace

namespace {

TEST(ArchiveEntryNames, AnEntryWhoseBytesRunOverTheNextLocalEntryIsDropped) {
    std::string bytes = NorixTest::rawZip({NorixTest::storedEntry("outer.txt", "abc"), NorixTest::storedEntry("inner.txt", "def")});
    // The first central entry claims 45 stored bytes: its own 3 and the
    // whole local entry of inner.txt (30 + 9 + 3), as an overlapping bomb does.
    const size_t central = bytes.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    // Offsets 20 and 24 of a central header are the compressed and the uncompressed size, four
    // little-endian bytes apiece. Both 3 and 45 fit the low byte, so one byte per field is enough,
    // and the two sizes still agree as a stored entry needs.
    for (size_t field : {central + 20, central + 24}) bytes[field] = 45;
    ZipVfs vfs(view(bytes));
    Stack<Path> listed = vfs.getFiles(p(""), GetFiles::Recursive, {});
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].genericStr().toStdString(), "inner.txt");
    EXPECT_FALSE(vfs.fileExists(p("outer.txt")));
    EXPECT_EQ(contentOf(vfs, "inner.txt"), "def");
}

} // namespace
