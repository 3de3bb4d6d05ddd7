// File data sources: names, descriptions, physical paths, cache keys,
// writing, copies and loading through a path resolver.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "NorixLib/common/Lib.h"
#include "NorixLib/io/PathResolvers.h"
#include "NorixLib/io/SimpleTextSerialization.h"
#include "NorixLib/model/io/FileDataSource.h"

namespace {

using namespace Norix;
using Io::Path;

class FileSource : public ::testing::Test {
protected:
    void SetUp() override {
        Lib::startup();
        // mkdtemp writes the generated name over the trailing X characters, so the pattern has to
        // be a writable array and not a string literal. Each test gets a folder of its own.
        char pattern[] = "/tmp/norix_filesource_XXXXXX";
        folder = mkdtemp(pattern);
    }
    void TearDown() override {
        // Removes the folder with everything the test wrote into it.
        std::filesystem::remove_all(folder);
        Lib::shutdown();
    }
    Path at(const char* name) const { return Path(String::fromUtf8((folder + "/" + name).c_str(), '?')); }
    std::string folder;
};

TEST_F(FileSource, DefaultAndSystemSources) {
    const EntityHolder<FileDataSource> empty = FileDataSource::create();
    // A source without a path still has a name, which is empty, whereas its physical path and
    // content type are absent.
    ASSERT_TRUE(empty->getName());
    EXPECT_TRUE(empty->getName()->isEmpty());
    EXPECT_FALSE(empty->getPhysicalPath());
    EXPECT_FALSE(empty->getContentType());

    const EntityHolder<FileDataSource> source =
        FileDataSource::create(Path(String(u"C:/tex/a.png")), Io::getSystemVfs(), Io::ContentType(String(u"image/png")));
    // The name is the last part of the path, while the description and the physical path carry the
    // full text.
    EXPECT_EQ(*source->getName(), String(u"a.png"));
    EXPECT_EQ(source->getDescription(), String(u"file \"C:/tex/a.png\""));
    ASSERT_TRUE(source->getPhysicalPath());
    EXPECT_EQ(source->getPhysicalPath()->genericStr(), String(u"C:/tex/a.png"));
    EXPECT_EQ(source->getContentType()->text(), String(u"image/png"));
    EXPECT_EQ(source->getClassName(), FileDataSource::registerEntityClass());
}

TEST_F(FileSource, MissingFilesAreKeyedByTheirText) {
    // Neither file is created, so the key has to come from the path text. The two names differ
    // just in case, which must be enough for different keys.
    const auto a = FileDataSource::create(at("missing.png"), Io::getSystemVfs(), NONE);
    const auto b = FileDataSource::create(at("MISSING.png"), Io::getSystemVfs(), NONE);
    const std::string text = a->getPath().first.genericStr().toStdString();
    Stack<std::byte> bytes;
    for (char c : text) {
        // Rebuilds the hashed bytes, two per character with the low byte first: the letter a gives
        // 0x61, 0x00. The zero high byte holds for ASCII text such as this path.
        bytes.push(std::byte(c));
        bytes.push(std::byte(0));
    }
    const uint64_t h = Detail::hashDataSourceBytes(ArrayView<const std::byte>(bytes.data(), bytes.size()));
    EXPECT_EQ(a->getCacheKey(), Io::FileId::createPseudoId(h));
    EXPECT_FALSE(a->getCacheKey() == b->getCacheKey());
    EXPECT_EQ(Detail::hashDataSourceBytes({}), 0xcbf29ce484222325ull);
}

TEST_F(FileSource, WritesOnlyToTheSystemFileSystem) {
    const auto source = FileDataSource::create(at("out.bin"), Io::getSystemVfs(), NONE);
    {
        AutoPtr<Io::SeekableBinaryOutputStream> out = source->openForWriting(Io::ContentType(String(u"image/x")));
        const std::byte bytes[] = {std::byte(1), std::byte(2), std::byte(3)};
        out->write(bytes, 3);
    }
    // The inner scope has ended and destroyed the stream, so the three bytes are in the file
    // before its size is asked for.
    EXPECT_EQ(*source->getSize(), 3);
    EXPECT_TRUE(source->getTimeStamp());
    // The source was created without a content type; openForWriting has set the one it was given.
    EXPECT_EQ(source->getContentType()->text(), String(u"image/x"));
    EXPECT_FALSE(source->getCacheKey() == FileDataSource::create(at("other"), Io::getSystemVfs(), NONE)->getCacheKey());

    // A directory file system over the same folder. The relative path out.bin reaches the same
    // three bytes, but it has no physical path, and opening it for writing throws.
    const SharedPtr<const Io::IVirtualFileSystem> directory(makeSharedPtr<Io::DirectoryVfs>(Path(String::fromUtf8(folder.c_str(), '?'))));
    const auto inside = FileDataSource::create(Path(String(u"out.bin")), directory, NONE);
    EXPECT_FALSE(inside->getPhysicalPath());
    EXPECT_EQ(*inside->getSize(), 3);
    try {
        inside->openForWriting(NONE);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Writing to virtual file system is not supported.");
    }
}

TEST_F(FileSource, LoadingTakesTheResolversFileSystem) {
    const auto source = FileDataSource::create(at("a.png"), Io::getSystemVfs(), Io::ContentType(String(u"image/png")));
    SimpleTextSerializer out;
    // The resolver has to be among the contexts before defineSerialization runs. It makes the path
    // relative to the folder, so that the text holds a.png and not the place it came from.
    out.contexts().addContext(SharedPtr<ISerializationContext>(makeSharedPtr<Io::RelativePathResolver>(Path(String::fromUtf8(folder.c_str(), '?')))));
    SerializationVisitor writer(out);
    defineSerialization(writer, *source);
    const auto loaded = FileDataSource::create();
    SimpleTextDeserializer in(out.getResult());
    // Reading resolves against another root with its own file system: a.png becomes
    // /elsewhere/a.png, and the loaded source takes the directory file system in place of the
    // system one.
    in.contexts().addContext(SharedPtr<ISerializationContext>(makeSharedPtr<Io::AbsolutePathResolver>(Path(String(u"/elsewhere")), SharedPtr<const Io::IVirtualFileSystem>(makeSharedPtr<Io::DirectoryVfs>(Path(String(u"/elsewhere")))))));
    SerializationVisitor reader(in);
    defineSerialization(reader, *loaded);
    EXPECT_EQ(loaded->getPath().first.genericStr(), String(u"/elsewhere/a.png")) << out.getResult().toStdString();
    EXPECT_FALSE(loaded->getPhysicalPath());  // a directory file system now
    EXPECT_EQ(loaded->getContentType()->text(), String(u"image/png"));

    // makeNewInstance gives a fresh source of the same class, which the cast below relies on. It
    // does not copy the contents: the new path is empty although source has one.
    const EntityHolder<Entity> copy = source->makeNewInstance();
    auto& copied = static_cast<FileDataSource&>(*copy);
    EXPECT_TRUE(copied.getPath().first.genericStr().isEmpty());
}

} // namespace
