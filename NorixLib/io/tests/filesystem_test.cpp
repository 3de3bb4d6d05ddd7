/*
 * Runs the file system functions on real temporary folders and checks both their results and what
 * is left on disk. It covers queries, listings, folder creation with observers, copying and
 * moving, and removal by tree or by size limit. Several tests build on state left by their own
 * earlier steps, so the order of statements within a test matters.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/FileSystem.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/tests/TempFolder.h"

using namespace Norix;
using namespace Norix::Io;
using NorixTest::TempFolder;

namespace {
Path p(const std::string& text) { return Path(String::fromUtf8(text.c_str(), '?')); }

// Strips the folder's path and the separator after it. Nothing is sorted here, so comparisons also
// fix the order in which the listing returns its paths.
std::vector<std::string> relative(const Stack<Path>& paths, const TempFolder& dir) {
    std::vector<std::string> out;
    for (const Path& path : paths) out.push_back(path.genericStr().toStdString().substr(dir.path().size() + 1));
    return out;
}

class Recorder : public FileSystemObserver {
public:
    void onDirectoryCreated(const Path& directory) override { created.push_back(directory.genericStr().toStdString()); }
    std::vector<std::string> created;
};
} // namespace

TEST(FileSystem, ExistenceTestsAndCase) {
    TempFolder dir;
    dir.write("File.txt", "abc");
    dir.write("empty", "");
    EXPECT_TRUE(fileExists(p(dir / "File.txt")));
    EXPECT_FALSE(fileExists(p(dir / "file.txt"))) << "names differing in case are two files";
    EXPECT_FALSE(fileExists(p(dir.path())));
    EXPECT_FALSE(dirExists(p(dir / "File.txt")));
    EXPECT_TRUE(pathExists(p(dir.path())));
    EXPECT_TRUE(pathExists(p(dir / "File.txt")));
    EXPECT_EQ(fileSize(p(dir / "File.txt")).valueOr(-1), 3);
    // A missing file has no size at all, which differs from a size of 0; fileIsEmptyOrNonExistent
    // treats the two alike.
    EXPECT_FALSE(fileSize(p(dir / "missing")));
    EXPECT_TRUE(fileIsEmptyOrNonExistent(p(dir / "empty")));
    EXPECT_TRUE(fileIsEmptyOrNonExistent(p(dir / "missing")));
    EXPECT_FALSE(fileIsEmptyOrNonExistent(p(dir / "File.txt")));

    ASSERT_EQ(::symlink((dir / "File.txt").c_str(), (dir / "link").c_str()), 0);
    EXPECT_TRUE(isLink(p(dir / "link")));
    EXPECT_FALSE(isLink(p(dir / "File.txt")));
    EXPECT_FALSE(isLink(p(dir / "missing")));
    EXPECT_FALSE(dirExists(p(dir / "File.txt/below"))) << "a path through a file names nothing";
    EXPECT_FALSE(isLink(p(dir / "File.txt/below")));
    // Attributes that cannot be read for another reason (a loop of links)
    // count as an existing directory and as a link, never as a file.
    ASSERT_EQ(::symlink("loop", (dir / "loop").c_str()), 0);
    EXPECT_TRUE(dirExists(p(dir / "loop/x")));
    EXPECT_TRUE(isLink(p(dir / "loop/x")));
    EXPECT_FALSE(fileExists(p(dir / "loop/x")));
    EXPECT_TRUE(pathExists(p(dir / "loop/x")));

    // The identity follows links, so a link and its target compare equal. Folders get no identity.
    Optional<FileId> a = fileId(p(dir / "File.txt")), b = fileId(p(dir / "link"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    EXPECT_FALSE(fileId(p(dir.path())));
    EXPECT_TRUE(getFileTimeStamp(p(dir / "File.txt"), TimeStampType::LastWrite));
    EXPECT_TRUE(getDiskInfo(p(dir.path())));
    // Time stamps compare as unsigned: with all bits set the value is the largest one, where a
    // signed comparison would take it for -1.
    EXPECT_LT(TimeStamp{5}, TimeStamp{~uint64_t(0)});
}

TEST(FileSystem, ListingOrderAndFilters) {
    TempFolder dir;
    for (const char* name : {"b.PNG", "a.png", "c.jpg", "sub/x.png", "sub/deep/y.png", "other/z.png"}) dir.write(name, "x");
    EXPECT_EQ(relative(getFiles(p(dir.path())), dir), (std::vector<std::string>{"a.png", "b.PNG", "c.jpg"}));
    // A bare extension is enough and matches in any case, so it finds both a.png and b.PNG. With
    // PatternsAsGiven it is a whole name, which no file here has.
    const String png[] = {String(u"PNG")};
    EXPECT_EQ(relative(getFiles(p(dir.path()), {}, png), dir), (std::vector<std::string>{"a.png", "b.PNG"}));
    EXPECT_TRUE(getFiles(p(dir.path()), GetFiles::PatternsAsGiven, png).size() == 0);
    // A folder's own files come before those of its subfolders. Here sub is visited before other,
    // while getDirs below lists other first; both orders are fixed by these checks.
    EXPECT_EQ(relative(getFiles(p(dir.path()), GetFiles::Recursive, png), dir),
              (std::vector<std::string>{"a.png", "b.PNG", "sub/x.png", "sub/deep/y.png", "other/z.png"}));
    EXPECT_EQ(relative(getDirs(p(dir.path()), GetFiles::Recursive), dir),
              (std::vector<std::string>{"other", "sub", "sub/deep"}));
    EXPECT_EQ(getFiles(p(dir / "missing")).size(), 0);
    // Unlike the filter of getFiles, a wildcard in a path respects case, so b.PNG is left out.
    EXPECT_EQ(relative(resolvePathWildcards(String::fromUtf8((dir / "*.png").c_str(), '?')), dir),
              std::vector<std::string>{"a.png"});
}

TEST(FileSystem, CreateDirsTellsObservers) {
    TempFolder dir;
    auto recorder = makeSharedPtr<Recorder>();
    // The registration is weak: it does not keep the recorder alive after the test.
    registerFileSystemObserver(WeakPtr<FileSystemObserver>(recorder));
    ASSERT_TRUE(createDirs(p(dir / "x/y/z")));
    // Each new level is reported separately, outermost first and with a trailing slash. The
    // temporary folder already existed and is not reported.
    EXPECT_EQ(recorder->created, (std::vector<std::string>{dir / "x/", dir / "x/y/", dir / "x/y/z/"}));
    recorder->created.clear();
    // A folder that already exists counts as success, but observers hear nothing.
    EXPECT_TRUE(createDirs(p(dir / "x/y/z")));
    EXPECT_TRUE(recorder->created.empty());
    dir.write("file", "x");
    // A file in the middle of the path cannot hold a folder, so the call fails.
    EXPECT_FALSE(createDirs(p(dir / "file/sub")));
}

TEST(FileSystem, CopyMoveAndUniqueNames) {
    TempFolder dir;
    dir.write("a.png", "new");
    dir.write("b.png", "old");
    // Without Overwrite an existing target is left alone and the call reports failure; moveFile
    // below refuses in the same way.
    EXPECT_FALSE(copyFile(p(dir / "a.png"), p(dir / "b.png")));
    EXPECT_EQ(NorixTest::readAll(dir / "b.png"), "old");
    EXPECT_TRUE(copyFile(p(dir / "a.png"), p(dir / "b.png"), CopyFile::Overwrite));
    EXPECT_EQ(NorixTest::readAll(dir / "b.png"), "new");
    EXPECT_FALSE(copyFile(p(dir / "missing"), p(dir / "c.png")));
    // A file copied onto itself, by any spelling of its path, keeps its bytes.
    EXPECT_TRUE(copyFile(p(dir / "b.png"), p(dir / "b.png"), CopyFile::Overwrite));
    EXPECT_TRUE(copyFile(p(dir / "b.png"), p(dir / "./b.png"), CopyFile::Overwrite));
    EXPECT_EQ(NorixTest::readAll(dir / "b.png"), "new");
    EXPECT_FALSE(moveFile(p(dir / "a.png"), p(dir / "b.png")));
    EXPECT_TRUE(moveFile(p(dir / "a.png"), p(dir / "c.png")));
    EXPECT_FALSE(fileExists(p(dir / "a.png")));

    dir.write("t/a.png", "");
    dir.write("t/a (1).png", "");
    // Both a.png and a (1).png are taken, so the counter goes on to 2. A free name, as in the next
    // check, comes back unchanged.
    EXPECT_EQ(getUniqueFileName(p(dir / "t/a.png")).genericStr().toStdString(), dir / "t/a (2).png");
    EXPECT_EQ(getUniqueFileName(p(dir / "t/free.png")).genericStr().toStdString(), dir / "t/free.png");
}

TEST(FileSystem, ForwardStreamToFileRemovesThePartialFile) {
    TempFolder dir;
    std::string data(200000, 'q');
    MemoryInputStream in(data.data(), int64_t(data.size()));
    EXPECT_EQ(forwardStreamToFile(in, p(dir / "ok")), 200000);
    EXPECT_EQ(NorixTest::readAll(dir / "ok"), data);
    // The first stream has been read to its end, so the second run needs a fresh one.
    MemoryInputStream again(data.data(), int64_t(data.size()));
    // The callback throws during the transfer. The exception must reach the caller, and the file
    // begun under the target name must be gone afterwards.
    EXPECT_THROW(forwardStreamToFile(again, p(dir / "broken"), [](int64_t) { throw Exception(u"stop"); }), Exception);
    EXPECT_FALSE(fileExists(p(dir / "broken")));
}

TEST(FileSystem, RecursiveRemovalDoesNotFollowLinks) {
    TempFolder outside, dir;
    outside.write("precious", "keep me");
    dir.write("tree/a", "x");
    dir.write("tree/sub/b", "x");
    // A link inside the tree points at a folder outside it. Removal has to delete the link itself;
    // descending through it would destroy the other folder's content.
    ASSERT_EQ(::symlink(outside.path().c_str(), (dir / "tree/sub/escape").c_str()), 0);
    EXPECT_TRUE(removeDirRecursive(p(dir / "tree")));
    EXPECT_FALSE(pathExists(p(dir / "tree")));
    EXPECT_EQ(NorixTest::readAll(outside / "precious"), "keep me");
    EXPECT_FALSE(removeDirRecursive(p(dir / "missing")));
}

TEST(FileSystem, PruneTakesOffTheSizeOfKeptFilesToo) {
    TempFolder dir;
    for (const char* name : {"1.log", "2.log", "3.log"}) {
        dir.write(name, std::string(100, 'x'));
        ::usleep(20000); // distinct creation times
    }
    PruneSubset subset;
    // Three files of 100 bytes are within the limit of 1000, so nothing is deleted.
    EXPECT_EQ(pruneDirectory(p(dir.path()), 1000, subset).size(), 0);

    // The oldest file is kept by name.
    subset.keep = Array<String>(1);
    subset.keep[0] = String(u"1.log");
    Stack<Path> deleted = pruneDirectory(p(dir.path()), 150, subset, PruneDirectory::OldestFirst);
    // 1.log stays but its size comes off the total (300 -> 200), so 2.log
    // alone brings it under the limit and 3.log stays.
    EXPECT_EQ(relative(deleted, dir), (std::vector<std::string>{"2.log"}));
    EXPECT_TRUE(fileExists(p(dir / "3.log")));

    // The pause before the next file makes it certain which of the two is the newest.
    dir.write("4.log", "x");
    ::usleep(20000);
    dir.write("5.log", "y");
    subset.keep = Array<String>();
    // A limit of 0 asks for everything to go, but KeepLast spares the newest file, 5.log. With the
    // keep list emptied, 1.log is now deleted as well.
    deleted = pruneDirectory(p(dir.path()), 0, subset, Flags<PruneDirectory>(PruneDirectory::OldestFirst) | PruneDirectory::KeepLast);
    EXPECT_EQ(relative(deleted, dir), (std::vector<std::string>{"1.log", "3.log", "4.log"}));
    EXPECT_TRUE(fileExists(p(dir / "5.log")));
}

TEST(FileSystem, WildcardStrings) {
    EXPECT_EQ(FileFilter::getWildcardString({}, FileFilterFormat::DisplayAndPattern).toStdString(), "All files (*.*)|*.*");
    EXPECT_EQ(FileFilter::getWildcardString({}, FileFilterFormat::DisplayOnly).toStdString(), "All files (*.*)");
    // A default-constructed filter stands for all files, just as an empty list does.
    const FileFilter filters[] = {FileFilter::LUT_FILES, FileFilter()};
    EXPECT_EQ(FileFilter::getWildcardString(filters, FileFilterFormat::DisplayAndPattern).toStdString(),
              "LUT files (*.3dl, *.cube)|*.3dl;*.cube|All files (*.*)|*.*");
    // The display form joins patterns with spaces and filters with ";;". The other form repeats
    // the patterns after a bar, separated by semicolons.
    EXPECT_EQ(FileFilter::getWildcardString(filters, FileFilterFormat::DisplayOnly).toStdString(),
              "LUT files (*.3dl *.cube);;All files (*.*)");
}
