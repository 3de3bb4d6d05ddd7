// Path resolvers, the path serialization format, the path value type's use
// of them, and the asset collector's naming and copying.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "NorixLib/common/Lib.h"
#include "NorixLib/io/AssetCollector.h"
#include "NorixLib/io/PathResolvers.h"
#include "NorixLib/io/SimpleTextSerialization.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"
#include "RecordingSerializer.h"
#include "TempFolder.h"

namespace {

using namespace Norix;
using Io::Path;

Path P(const char* text) { return Path(String::fromUtf8(text, '?')); }
std::string S(const Path& path) { return path.genericStr().toStdString(); }

TEST(PathResolvers, RelativeAndAbsoluteResolution) {
    struct Row {
        bool relative;
        const char* in;
        const char* out;
    };
    const Row rows[] = {
        {true, "/scene/tex/a.png", "tex/a.png"},
        {true, "C:/other/b.png", "C:/other/b.png"},  // another drive stays absolute
        {true, "tex/a.png", "tex/a.png"},             // relative paths pass through
        {true, "", ""},
        {true, "/scene/a/../b.png", "b.png"},
        {false, "tex/a.png", "/scene/tex/a.png"},
        {false, "tex/../../b.png", "/scene/tex/../../b.png"},  // ".." is left to the file system
        {false, "/abs/c.png", "/abs/c.png"},
        {false, "", ""},
        {false, "bad /name.png", "bad /name.png"},  // invalid paths pass through
    };
    // One base is given without a trailing slash and one with it; both must end up as "/scene/",
    // so that appending a relative path needs no further check.
    Io::RelativePathResolver relative(P("/scene"));
    Io::AbsolutePathResolver absolute(P("/scene/"));
    for (const Row& row : rows) {
        // The cast gives both branches of the conditional one type; the two resolver classes have
        // no common type that the compiler would pick by itself.
        Io::IPathResolver& resolver = row.relative ? static_cast<Io::IPathResolver&>(relative) : absolute;
        EXPECT_EQ(S(resolver.resolvePath(P(row.in))), row.out) << row.in;
    }
    EXPECT_EQ(S(relative.getBaseFolder()), "/scene/");
    EXPECT_EQ(S(absolute.getBaseFolder()), "/scene/");
    ASSERT_TRUE(relative.getFileSystem());
    // The lookup goes by interface type, so the expected pointer is cast to that interface before
    // comparing: a base subobject may lie at another address than the whole object.
    EXPECT_EQ(relative.findDecorator(TypeIndex::of<Io::IPathResolver>()),
              static_cast<Io::IPathResolver*>(&relative));
    // An interface that the resolver does not offer gives null, which callers have to expect.
    EXPECT_EQ(relative.findDecorator(TypeIndex::of<Io::IPathSaver>()), nullptr);
}

// These are text checks on names that need not exist. A path ending in "/", "/." or "/.." refers
// to a folder and so is no file path.
TEST(PathResolvers, PathClassification) {
    using B = Io::BasicPathResolver;
    EXPECT_FALSE(B::isFilePath(P("C:/a/..")));
    EXPECT_FALSE(B::isFilePath(P("C:/a/")));
    EXPECT_FALSE(B::isFilePath(P("C:/a/.")));
    EXPECT_TRUE(B::isFilePath(P("C:/a/b")));
    EXPECT_TRUE(B::isValidAbsolutePath(P("/a")));
    EXPECT_FALSE(B::isValidAbsolutePath(P("a")));
    EXPECT_TRUE(B::isValidRelativePath(P("a/b")));
    // The empty path passes Path::isValid, yet it is refused here because it names nothing
    // relative to a base.
    EXPECT_FALSE(B::isValidRelativePath(P("")));
    EXPECT_EQ(S(B::makeReferencePath(P("C:/scene"))), "C:/scene/");
    EXPECT_EQ(S(B::makeReferencePath(P("C:/scene/"))), "C:/scene/");
    struct Row {
        const char* name;
        bool inside;
    };
    // What counts is the depth reached on the way: "sub/../a.png" goes down one level and back,
    // which is allowed, while "a/../../b" ends one level above the folder.
    const Row rows[] = {{"a.png", true},  {"sub/a.png", true},    {"sub/../a.png", true}, {"../a.png", false},
                        {"a/../../b", false}, {"/etc/passwd", false}, {"C:/x.png", false},   {"", false}};
    for (const Row& row : rows) EXPECT_EQ(Io::staysInsideFolder(P(row.name)), row.inside) << row.name;
}

// Runs the library around each test, because the "path" type is looked up in the type database by
// name. The type pointers are locals of the test bodies, so they are released before TearDown
// shuts the library down.
class PathValueType : public ::testing::Test {
protected:
    void SetUp() override { Lib::startup(); }
    void TearDown() override { Lib::shutdown(); }
    static SharedPtr<DataObjects::TypeDefinition> pathType() {
        return DataObjects::TypeDatabase::lookupTypeDefinition(String(u"path"));
    }
};

// The two contexts do separate jobs: the resolver turns "/scene/tex/a.png" into "tex/a.png", and
// the format chooses the separators of the stored text. The value must reach the serializer as a
// single string, inside two nested groups.
TEST_F(PathValueType, WritesThroughResolverAndFormat) {
    const auto type = pathType();
    ASSERT_TRUE(type);
    NorixTest::RecordingSerializer serializer;
    serializer.contexts().addContext(SharedPtr<ISerializationContext>(makeSharedPtr<Io::RelativePathResolver>(P("/scene"))));
    serializer.contexts().addContext(
        SharedPtr<ISerializationContext>(makeSharedPtr<Io::PathSerializationFormat>(Io::PathFormat::Generic)));
    const Path value = P("/scene/tex/a.png");
    type->serializeValue(&value, serializer);
    EXPECT_EQ(serializer.tokens, (NorixTest::Tokens{"enter -", "enter -", "str tex/a.png", "exit - 0", "exit - 0"}));
}

// The Native format stores backslashes, unlike Path::nativeStr, which gives '/' in the path tests.
// Writer and reader get the same format context here, and the loaded path is back in its '/' form
// either way.
TEST_F(PathValueType, NativeTextUsesBackslashesAndBothFormsLoadAlike) {
    const auto type = pathType();
    ASSERT_TRUE(type);
    struct Row {
        Io::PathFormat format;
        const char* stored;
    };
    for (const Row& row : {Row{Io::PathFormat::Native, "C:\\a\\b.png"}, Row{Io::PathFormat::Generic, "C:/a/b.png"}}) {
        SimpleTextSerializer out;
        out.contexts().addContext(
            SharedPtr<ISerializationContext>(makeSharedPtr<Io::PathSerializationFormat>(row.format)));
        const Path value = P("C:/a/b.png");
        type->serializeValue(&value, out);
        EXPECT_EQ(out.getResult().toStdString(), row.stored);
        SimpleTextDeserializer in(out.getResult());
        in.contexts().addContext(
            SharedPtr<ISerializationContext>(makeSharedPtr<Io::PathSerializationFormat>(row.format)));
        Path back;
        type->deserializeValue(&back, in);
        EXPECT_EQ(S(back), "C:/a/b.png");
    }
}

TEST_F(PathValueType, ReadsThroughLoaderThenResolver) {
    const auto type = pathType();
    ASSERT_TRUE(type);
    for (auto format : {Io::PathFormat::Native, Io::PathFormat::Generic}) {
        SimpleTextSerializer out;
        out.contexts().addContext(SharedPtr<ISerializationContext>(makeSharedPtr<Io::PathSerializationFormat>(format)));
        // The constructor already turns the backslash into '/', so the stored separator depends on
        // the format alone.
        const Path value = P("tex\\a.png");
        type->serializeValue(&value, out);
        SimpleTextDeserializer in(out.getResult());
        // Only the reader has a resolver. The text was stored relative, and "/scene" is added on
        // loading, after the stored form has been turned back into a path.
        in.contexts().addContext(SharedPtr<ISerializationContext>(makeSharedPtr<Io::AbsolutePathResolver>(P("/scene"))));
        in.contexts().addContext(SharedPtr<ISerializationContext>(makeSharedPtr<Io::PathSerializationFormat>(format)));
        Path back;
        type->deserializeValue(&back, in);
        EXPECT_EQ(S(back), "/scene/tex/a.png");
    }
}

// A collector over a temporary target whose callback names come from a
// table, recording every copy it is asked for.
class Collector : public ::testing::Test {
protected:
    NorixTest::TempFolder folder;
    // Source and destination of each requested copy, in call order. Requests that are told to fail
    // are recorded too.
    std::vector<std::pair<std::string, std::string>> copies;
    std::vector<std::pair<std::string, std::string>> names;  // source -> name ("" = none)
    // What the copy callback reports. It is read when a copy is requested, so a test must set it
    // before resolving, not necessarily before make().
    bool copyResult = true;

    // Both callbacks capture the fixture by pointer, so a collector must not outlive the test. The
    // copy callback writes no file; it only records the request, which lets the sources be paths
    // that do not exist.
    Io::AssetCollector make() {
        return Io::AssetCollector(
            P((folder / "target").c_str()),
            [this](const Path& source) -> Optional<Path> {
                // The first matching row wins. A source missing from the table is treated like one
                // with an empty name: the callback offers none.
                for (auto& [s, n] : names)
                    if (s == S(source)) return n.empty() ? Optional<Path>() : Optional<Path>(P(n.c_str()));
                return {};
            },
            [this](const Path& source, const Path& destination) {
                copies.emplace_back(S(source), S(destination));
                return copyResult;
            });
    }
};

TEST_F(Collector, CopiesOnceAndNamesUniquely) {
    // Each wanted name is checked against those already given out, and a counter is added to its
    // stem until it is free. The third source asks for "tex_001.png", which the second has
    // received, so it becomes "tex_001_001.png". For "TEX.png" both "tex.png" and "tex_001.png"
    // are taken when case is ignored, which leaves 002.
    names = {{"/src/a/tex.png", "tex.png"}, {"/src/b/tex.png", "tex.png"}, {"/src/c/other.png", "tex_001.png"},
             {"/src/d/TEX.png", "TEX.png"}, {"/src/e/noext", "noext"},      {"/src/f/noext", "noext"}};
    Io::AssetCollector collector = make();
    EXPECT_EQ(S(collector.resolvePath(P("/src/a/tex.png"))), "tex.png");
    // A known source gets its earlier answer and causes no second copy.
    EXPECT_EQ(S(collector.resolvePath(P("/src/a/tex.png"))), "tex.png");
    EXPECT_EQ(S(collector.resolvePath(P("/src/b/tex.png"))), "tex_001.png");
    EXPECT_EQ(S(collector.resolvePath(P("/src/c/other.png"))), "tex_001_001.png");
    EXPECT_EQ(S(collector.resolvePath(P("/src/d/TEX.png"))), "TEX_002.png");  // names count without case
    EXPECT_EQ(S(collector.resolvePath(P("/src/e/noext"))), "noext");
    Io::AssetCollector copy(collector);  // copies share the maps
    // The name "noext" was given out by the original collector, so the copy must see it as taken.
    EXPECT_EQ(S(copy.resolvePath(P("/src/f/noext"))), "noext_001");
    EXPECT_EQ(S(copy.resolvePath(P("/src/b/tex.png"))), "tex_001.png");
    const std::string target = folder / "target/";
    // Eight requests were made for six different sources, so six copies are expected.
    ASSERT_EQ(copies.size(), 6u);
    EXPECT_EQ(copies[0], std::make_pair(std::string("/src/a/tex.png"), target + "tex.png"));
    EXPECT_EQ(copies[2].second, target + "tex_001_001.png");
}

// Callback names are made unique in their resolved form: names that spell
// one file in different ways get different files, instead of the later copy
// overwriting the earlier one.
TEST_F(Collector, NamesSpellingOneFileAreMadeUniqueAsOne) {
    names = {{"/src/a/tex.png", "x/../tex.png"}, {"/src/b/tex.png", "./tex.png"}, {"/src/c/tex.png", "tex.png"}};
    Io::AssetCollector collector = make();
    // The returned name is the resolved form as well: "x/../tex.png" comes back as "tex.png", the
    // same name that the copy is made under.
    EXPECT_EQ(S(collector.resolvePath(P("/src/a/tex.png"))), "tex.png");
    EXPECT_EQ(S(collector.resolvePath(P("/src/b/tex.png"))), "tex_001.png");
    EXPECT_EQ(S(collector.resolvePath(P("/src/c/tex.png"))), "tex_002.png");
    const std::string target = folder / "target/";
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(copies[0].second, target + "tex.png");
    EXPECT_EQ(copies[1].second, target + "tex_001.png");
    EXPECT_EQ(copies[2].second, target + "tex_002.png");
}

// A source keeps its path when its offered name would leave the target ("../up.png",
// "a/../../x.png"), is absolute, is absent, or resolves to a folder instead of a file ("sub/..").
// The last row, with the acceptable name "sub/ok.png", shows that the collector still copies after
// those refusals.
TEST_F(Collector, LeavesUnqualifiedAndRefusedPathsAlone) {
    names = {{"/src/up.png", "../up.png"},     {"/src/abs.png", "/etc/abs.png"}, {"/src/deep.png", "a/../../x.png"},
             {"/src/none.png", ""},            {"/src/dir.png", "sub/.."},       {"/src/sub.png", "sub/ok.png"}};
    Io::AssetCollector collector = make();
    for (const char* path : {"/src/up.png", "/src/abs.png", "/src/deep.png", "/src/none.png", "/src/dir.png"}) {
        EXPECT_EQ(S(collector.resolvePath(P(path))), path);
    }
    EXPECT_EQ(S(collector.resolvePath(P("rel/a.png"))), "rel/a.png");
    // A file already below the target needs no copy and no name from the callback; its path is
    // just made relative to the target.
    const std::string inside = folder / "target/tex/in.png";
    EXPECT_EQ(S(collector.resolvePath(P(inside.c_str()))), "tex/in.png");
    // This has to come before the next request, which does make a copy.
    EXPECT_TRUE(copies.empty());
    EXPECT_EQ(S(collector.resolvePath(P("/src/sub.png"))), "sub/ok.png");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].second, folder / "target/sub/ok.png");
}

// Names are checked against the links already in the target folder too: a
// copy is never written through one, wherever it points.
TEST_F(Collector, CopiesNothingThroughALinkInTheTarget) {
    // These calls also create "target" itself, which must exist before links can be placed in it.
    std::filesystem::create_directories(folder / "target/real");
    std::filesystem::create_directories(folder / "outside");
    std::filesystem::create_directory_symlink(folder / "outside", folder / "target/away");
    // The link's target does not exist. A dangling link must be refused too, since writing through
    // it would create the file outside.
    std::filesystem::create_symlink(folder / "outside/file.png", folder / "target/file.png");
    names = {{"/src/a.png", "away/a.png"}, {"/src/b.png", "file.png"}, {"/src/c.png", "real/c.png"}};
    Io::AssetCollector collector = make();
    EXPECT_EQ(S(collector.resolvePath(P("/src/a.png"))), "/src/a.png");
    EXPECT_EQ(S(collector.resolvePath(P("/src/b.png"))), "/src/b.png");
    // A plain folder inside the target is still accepted, so the refusals above are due to the
    // links and not to the folders being there beforehand.
    EXPECT_EQ(S(collector.resolvePath(P("/src/c.png"))), "real/c.png");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].second, folder / "target/real/c.png");
}

// After a failed copy the document must go on pointing to the source, as no file exists under the
// new name. The second request gives the same answer without another try, hence one recorded copy
// for two calls.
TEST_F(Collector, FailedCopyKeepsPathAndIsRemembered) {
    names = {{"/src/a.png", "a.png"}};
    copyResult = false;
    Io::AssetCollector collector = make();
    EXPECT_EQ(S(collector.resolvePath(P("/src/a.png"))), "/src/a.png");
    EXPECT_EQ(S(collector.resolvePath(P("/src/a.png"))), "/src/a.png");
    EXPECT_EQ(copies.size(), 1u);
}

} // namespace
