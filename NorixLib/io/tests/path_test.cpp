/*
 * Checks Path as a text value: how it is built, compared, joined, taken apart, resolved and judged
 * valid. Most tests walk a table of rows, turn the text into a Path through p(), call one
 * operation and turn the answer back into text through s(), so a failed row prints its input. Only
 * the tests of normalized() and workingDirectory() expect answers that depend on the machine's
 * file system or process state. The other expected values follow from the text alone, so drive
 * letters and server names can be tested on a POSIX system.
 */
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "NorixLib/io/Path.h"
#include "NorixLib/io/tests/TempFolder.h"

using namespace Norix;
using namespace Norix::Io;

namespace {
// Decodes the literal as UTF-8, with '?' as the replacement character, so "\xC3\xA9" in a test
// means one character, not two.
Path p(const char* text) { return Path(String::fromUtf8(text, '?')); }
std::string s(StringView view) { return String(view).toStdString(); }
std::string s(const Path& path) { return path.genericStr().toStdString(); }
} // namespace

TEST(Path, ConstructionAndForms) {
    Path path = p("C:\\x\\y");
    EXPECT_EQ(s(path), "C:/x/y");
    EXPECT_EQ(path.nativeStr().toStdString(), "C:/x/y") << "the native form here uses '/'";
    EXPECT_STREQ(p("/tmp/\xC3\xA9").platformStr().text(), "/tmp/\xC3\xA9");
    EXPECT_STREQ(getPathAs8BitCharacters(p("/tmp/\xC3\xA9")).text(), "/tmp/\xC3\xA9");
}

// Equality and order follow different rules. "a" sorts before "B" although its character code is
// higher, because letters are compared without case first. Paths that differ only in case must
// still not compare as equivalent, or ordered containers would merge paths that == keeps apart.
TEST(Path, EqualityIsExactOrderIgnoresCase) {
    EXPECT_NE(p("C:/Dir/File.TXT"), p("c:/dir/file.txt"));
    EXPECT_EQ(p("C:/a"), p("C:\\a"));
    EXPECT_NE(p("C:/a"), p("C:/a/"));
    EXPECT_LT(p("a"), p("ab"));
    EXPECT_LT(p("a"), p("B"));
    EXPECT_GT(p("B"), p("a"));
    EXPECT_LT(p("b/a"), p("B/x")) << "letters first, case only breaks ties";
    EXPECT_NE(p("A") <=> p("a"), std::weak_ordering::equivalent);
}

TEST(Path, Joining) {
    struct Case { const char *a, *b, *joined; } cases[] = {
        {"", "x", "x"}, {"C:/a/", "b", "C:/a/b"}, {"C:/a", "", "C:/a"}, {"C:/a", "D:/b", "C:/a/D:/b"}, {"a", "b\\c", "a/b/c"},
    };
    // A '/' goes in only between two non-empty parts and only if the left one lacks it. An
    // absolute right side does not replace the left one: "C:/a" and "D:/b" give "C:/a/D:/b".
    for (const Case& c : cases) EXPECT_EQ(s(p(c.a) / p(c.b)), c.joined) << c.a << " / " << c.b;
    Path dir = p("a");
    dir.toDirectory();
    // The second call must change nothing, since the slash is already there.
    dir.toDirectory();
    EXPECT_EQ(s(dir), "a/");
    // An empty path has to stay empty, because adding a slash would turn it into the root "/".
    Path empty;
    empty.toDirectory();
    EXPECT_EQ(s(empty), "");
}

// The extension starts after the last dot of the last component, so "archive.tar.gz" keeps the
// stem "archive.tar", and the dot in "dir.d/file" does not count. A leading dot starts no
// extension. The parent of "/a" keeps its slash, while that of "C:/a" is "C:" without one.
TEST(Path, NamesExtensionsAndParents) {
    struct Case { const char *path, *name, *stem, *extension, *parent; } cases[] = {
        {"C:/a/b", "b", "b", "", "C:/a"},
        {"C:/a", "a", "a", "", "C:"},
        {"C:/", "", "", "", "C:"},
        {"/a", "a", "a", "", "/"},
        {"a/", "", "", "", "a"},
        {"a", "a", "a", "", ""},
        {"//server", "", "", "", "//server"},
        {"//server/share", "share", "share", "", "//server"},
        {"dir/.profile", ".profile", ".profile", "", "dir"},
        {"x/archive.tar.gz", "archive.tar.gz", "archive.tar", "gz", "x"},
        {"dir.d/file", "file", "file", "", "dir.d"},
        {"name.", "name.", "name", "", ""},
    };
    for (const Case& c : cases) {
        Path path = p(c.path);
        EXPECT_EQ(s(path.fileName()), c.name) << c.path;
        EXPECT_EQ(s(path.fileName(Path::SplitFlag::RemoveExtension)), c.stem) << c.path;
        EXPECT_EQ(s(path.extension()), c.extension) << c.path;
        EXPECT_EQ(s(path.parentDirectory()), c.parent) << c.path;
    }
    auto [dir, name, ext] = p("C:/t/a.png").split(Path::SplitFlag::RemoveExtension);
    EXPECT_EQ(s(dir), "C:/t");
    EXPECT_EQ(name.toStdString(), "a");
    EXPECT_EQ(ext.toStdString(), "png");
}

TEST(Path, ChangingNames) {
    // An empty extension removes the dot too, so no "a." is left behind.
    EXPECT_EQ(s(changeExtension(p("C:/t/a.png"), String())), "C:/t/a");
    EXPECT_EQ(s(changeExtension(p("a.png"), String(u"exr"))), "a.exr");
    // The new name replaces the stem only; the old extension is put back if there was one.
    EXPECT_EQ(s(changeFileName(p("C:/t/a.png"), u"b")), "C:/t/b.png");
    EXPECT_EQ(s(changeFileName(p("C:/t/a"), u"b")), "C:/t/b");
}

// A server root includes the share and its trailing slash. Text that is no proper path has an
// empty root, even "/a?b" with its leading slash, while the '?' of the "//?/" prefix is accepted.
TEST(Path, Roots) {
    struct Case { const char *path, *root; } cases[] = {
        {"C:/a", "C:/"}, {"C:", "C:"}, {"c:a", "c:"}, {"/usr/lib", "/"}, {"//server/share/x", "//server/share/"},
        {"//?/C:/x", "//?/C:/"}, {"rel/a", ""}, {"", ""}, {"a:b:c", ""}, {"/a?b", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(getPathRoot(p(c.path)).toStdString(), c.root) << c.path;
}

// Works on text alone. In "C:/a/../../b/." the first ".." removes "a", the second finds only the
// root and is dropped, which leaves "C:/b". A relative path loses a leading ".." in the same way,
// so "../a" becomes "a" and no longer points to the parent.
TEST(Path, ResolvingRelativeComponents) {
    struct Case { const char *path, *resolved; } cases[] = {
        {"C:/a/../../b/.", "C:/b"}, {"C:/a/b/", "C:/a/b/"}, {"C:/../a", "C:/a"}, {"../a", "a"},
        {"a/./b//c/..", "a/b"}, {"/x/../../etc", "/etc"}, {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(s(p(c.path).resolveRelativeComponents()), c.resolved) << c.path;
}

TEST(Path, NormalizedResolvesRealEntriesOnly) {
    NorixTest::TempFolder dir;
    dir.write("real/file", "x");
    ASSERT_EQ(::symlink((dir / "real").c_str(), (dir / "link").c_str()), 0);
    // The link is replaced by its target. This comparison also needs a temporary folder whose own
    // path contains no links.
    EXPECT_EQ(s(p((dir / "link/./file").c_str()).normalized()), dir / "real/file");
    // Nothing exists here to look up, so ".." is resolved by text.
    EXPECT_EQ(s(p("/no/such/../thing").normalized()), "/no/thing");
}

// The base counts as a folder only up to its last slash: "C:/proj" names a file in "C:/", hence
// the result "proj/tex/a.png". With base "C:/proj/sub/deep/x", two folders must be left, which
// gives "../../a.png". Without a common root the path comes back unchanged.
TEST(Path, RelativeForms) {
    struct Case { const char *path, *base, *relative; } cases[] = {
        {"C:/proj/tex/a.png", "C:/proj/scene.xml", "tex/a.png"},
        {"C:/proj/tex/a.png", "C:/proj/", "tex/a.png"},
        {"C:/proj/tex/a.png", "C:/proj", "proj/tex/a.png"},
        {"C:/proj/a.png", "C:/proj/sub/deep/x", "../../a.png"},
        {"C:/a/b", "D:/a/x", "C:/a/b"},
        {"C:/a/b", "rel/x", "C:/a/b"},
        {"/home/u/p/t.png", "/home/u/s.xml", "p/t.png"},
    };
    for (const Case& c : cases) EXPECT_EQ(s(p(c.path).getRelativeTo(p(c.base))), c.relative) << c.path << " to " << c.base;
}

// The two properties are independent: the empty path is valid but not absolute, and "/dir" is
// absolute but not valid.
TEST(Path, ValidityAndAbsoluteness) {
    struct Case { const char* path; bool valid; bool absolute; } cases[] = {
        {"C:/dir/", true, true}, {"C:/", true, true}, {"", true, false}, {"C:/a/./b", true, true},
        {"/dir", false, true}, {"a//b", false, false}, {"a/ b", false, false}, {"C:/a/b ", false, true},
        {"Q:x/y:z", false, true}, {"1:/x", false, false}, {"//server/x", true, true}, {"a/b*", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(p(c.path).isValid(), c.valid) << c.path;
        EXPECT_EQ(p(c.path).isAbsolute(), c.absolute) << c.path;
    }
}

TEST(Path, WorkingDirectory) {
    char buffer[4096];
    ASSERT_NE(::getcwd(buffer, sizeof buffer), nullptr);
    EXPECT_EQ(s(workingDirectory()), buffer);
}
