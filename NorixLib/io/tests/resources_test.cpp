/*
 * Checks how registered resources are found in a module and written out as files below a given
 * parent folder. A request goes from Resources to the module lookup, and a name that is found
 * becomes a file in a folder belonging to that one object, whose destructor takes away what it
 * wrote. The tests declare the TempFolder first, so the parent outlives the Resources object and
 * can be inspected after its cleanup. Where the cleanup itself is under test, the object lives in
 * an inner block and the checks follow its closing brace.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/Resources.h"
#include "NorixLib/io/tests/TempFolder.h"
#include "NorixLib/platform/ModuleResources.h"

using namespace Norix;
using NorixTest::readAll;
using NorixTest::TempFolder;

namespace {

// The array includes its terminating zero, so the resource has 17 bytes, not 16; the comparison
// with the extracted file uses sizeof for that reason.
const char kGreeting[] = "hello, resources";
// The leading 0 would give an empty file if the data were handled as a zero-terminated string.
const unsigned char kTable[] = {0, 1, 2, 255};
// Registered in this test executable.
NORIX_FILE_RESOURCE(greeting, u"greeting.txt", kGreeting);
NORIX_FILE_RESOURCE(table, u"nested/table.bin", kTable);

Io::Path path(const std::string& text) { return Io::Path(String::fromUtf8(text.c_str(), '?')); }
std::string text(const Io::Path& p) { return p.genericStr().toStdString(); }
bool exists(const std::string& p) { return std::filesystem::exists(p); }

} // namespace

TEST(Resources, ExtractsOnFirstRequestAndCleansUp) {
    TempFolder parent;
    std::string folder, file;
    {
        Resources resources(Io::Path(), path(parent.path()));
        folder = text(resources.getFolder());
        EXPECT_EQ(std::filesystem::path(folder).filename(), "Resources");
        // Two steps up, because one more folder lies between the parent and "Resources"; it keeps
        // objects that share a parent apart.
        EXPECT_EQ(std::filesystem::path(folder).parent_path().parent_path(), parent.path());
        EXPECT_TRUE(std::filesystem::is_directory(folder));

        const Optional<Io::Path> extracted = resources.getResourcePath(String(u"greeting.txt"));
        ASSERT_TRUE(extracted);
        file = text(*extracted);
        EXPECT_EQ(file, folder + "/greeting.txt");
        EXPECT_EQ(readAll(file), std::string(kGreeting, sizeof kGreeting));

        // Asked again: the same path, not written again.
        std::filesystem::remove(file);
        EXPECT_EQ(text(*resources.getResourcePath(String(u"greeting.txt"))), file);
        EXPECT_FALSE(exists(file));

        // Another case is another name: looked up (names ignore case) and written.
        const Optional<Io::Path> upper = resources.getResourcePath(String(u"GREETING.txt"));
        ASSERT_TRUE(upper);
        EXPECT_EQ(text(*upper), folder + "/GREETING.txt");
        EXPECT_TRUE(exists(folder + "/GREETING.txt"));

        // An unknown name gives an empty Optional rather than an exception, and no empty file is
        // left behind.
        EXPECT_FALSE(resources.getResourcePath(String(u"missing.txt")));
        EXPECT_FALSE(exists(folder + "/missing.txt"));
    }
    // Cleanup also has to cope with greeting.txt, which was recorded as extracted but deleted by
    // hand above.
    EXPECT_FALSE(exists(folder));
    EXPECT_FALSE(exists(std::filesystem::path(folder).parent_path()));
    EXPECT_TRUE(std::filesystem::is_empty(parent.path()));
}

TEST(Resources, FoldersAreSeparateAndForeignFilesStay) {
    TempFolder parent;
    std::string keptFolder;
    {
        Resources a(Io::Path(), path(parent.path()));
        Resources b(Io::Path(), path(parent.path()));
        EXPECT_NE(text(a.getFolder()), text(b.getFolder()));
        keptFolder = text(a.getFolder());
        ASSERT_TRUE(a.getResourcePath(String(u"greeting.txt")));
        ASSERT_TRUE(b.getResourcePath(String(u"greeting.txt")));
        // TempFolder::write takes a name relative to the parent, so the parent's path and the
        // slash after it are cut off the front.
        parent.write(keptFolder.substr(parent.path().size() + 1) + "/mine.txt", "x");
    }
    // The destructor deletes the extracted file but not the folder's other content, so a folder
    // with a foreign file in it survives.
    EXPECT_TRUE(exists(keptFolder + "/mine.txt"));
    EXPECT_FALSE(exists(keptFolder + "/greeting.txt"));
}

TEST(Resources, NamesWithFoldersNeedTheSubFolder) {
    TempFolder parent;
    Resources resources(Io::Path(), path(parent.path()));
    // Extraction does not create sub-folders, so writing into the absent "nested" fails with an
    // exception instead of an empty result.
    EXPECT_THROW(resources.getResourcePath(String(u"nested/table.bin")), Exception);
    std::filesystem::create_directory(text(resources.getFolder()) + "/nested");
    // The failed attempt was not recorded: this one writes the file.
    const Optional<Io::Path> extracted = resources.getResourcePath(String(u"nested/table.bin"));
    ASSERT_TRUE(extracted);
    EXPECT_EQ(readAll(text(*extracted)), std::string(reinterpret_cast<const char*>(kTable), sizeof kTable));
    // The file name alone is another resource, which does not exist.
    EXPECT_FALSE(resources.getResourcePath(String(u"table.bin")));
    // The test made "nested" itself, so it also empties and removes it before the destructors run.
    std::filesystem::remove(text(resources.getFolder()) + "/nested/table.bin");
    std::filesystem::remove(text(resources.getFolder()) + "/nested");
}

TEST(Resources, ModuleSelection) {
    // A loaded library holds none of this executable's resources; a module
    // that is not loaded means the executable.
    EXPECT_FALSE(Platform::getFileResourceData("libNorixLib.so", u"greeting.txt"));
    EXPECT_TRUE(Platform::getFileResourceData("libNotLoadedAnywhere.so", u"greeting.txt"));
    EXPECT_TRUE(Platform::getFileResourceData("", u"Greeting.TXT"));

    TempFolder parent;
    Resources fromLibrary(path("libNorixLib.so"), path(parent.path()));
    EXPECT_FALSE(fromLibrary.getResourcePath(String(u"greeting.txt")));
}

TEST(Resources, FolderErrors) {
    TempFolder parent;
    parent.write("file", "x");
    // The first parent lacks its own parent, so creation must not build whole chains of folders;
    // the second is a regular file.
    for (const std::string& bad : {parent / "missing/deeper", parent / "file"}) {
        SCOPED_TRACE(bad);
        try {
            Resources resources(Io::Path(), path(bad));
            FAIL() << "no exception";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Could not create temporary resources directory.");
        }
    }
}

TEST(Resources, DefaultsToTheExecutableAndTheTemporaryFolder) {
    TempFolder temporary;
    const char* saved = std::getenv("TMPDIR");
    // Copied before setenv, which may invalidate the string getenv returned; afterwards the
    // pointer only tells whether the variable was set.
    const std::string previous = saved != nullptr ? saved : "";
    setenv("TMPDIR", temporary.path().c_str(), 1);
    {
        Resources resources;
        EXPECT_EQ(std::filesystem::path(text(resources.getFolder())).parent_path().parent_path(),
                  std::filesystem::canonical(temporary.path()));
        EXPECT_TRUE(resources.getResourcePath(String(u"greeting.txt")));
    }
    // Runs after the block, so the Resources object is already gone. A variable that was unset is
    // unset again, since an empty value is not the same as none.
    saved != nullptr ? setenv("TMPDIR", previous.c_str(), 1) : unsetenv("TMPDIR");
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
}
