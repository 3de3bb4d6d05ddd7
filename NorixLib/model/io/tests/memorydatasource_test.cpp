// Memory data sources: revisions, cache keys, readers and the one writer,
// copies, and the text form of their bytes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "NorixLib/common/Exception.h"
#include "NorixLib/common/Environment.h"
#include "NorixLib/common/Lib.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/io/SimpleTextSerialization.h"
#include "NorixLib/model/io/MemoryDataSource.h"
#include "NorixLib/testing/DevelopmentEnvironment.h"

namespace {

using namespace Norix;

// Copies byte for byte, so zero bytes inside the string survive. The length must fit into 32 bits.
Array<std::byte> bytesOf(const std::string& text) {
    Array<std::byte> bytes(int32_t(text.size()));
    for (size_t i = 0; i < text.size(); ++i) bytes[int32_t(i)] = std::byte(text[i]);
    return bytes;
}

// Opens a new reader on each call and so sees the contents published at that moment. The loop ends
// at the first read that does not deliver its one byte.
std::string readAll(const MemoryDataSource& source) {
    AutoPtr<Io::SeekableBinaryInputStream> in = source.openForReading();
    std::string text;
    char c;
    while (in->read(&c, 1) == 1) text += c;
    return text;
}

// An empty result means that nothing was thrown. Exceptions of other types pass through and fail
// the calling test.
std::string exceptionText(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.what();
    }
    return "";
}

// The whole binary runs as the development environment (the kind is read
// once per process), so descriptions carry the buffer's base and size.
struct DevelopmentKind {
    DevelopmentKind() { Norix::Testing::useDevelopmentEnvironment(); }
} g_developmentKind;

class MemorySource : public ::testing::Test {
protected:
    void SetUp() override { Lib::startup(); }
    void TearDown() override { Lib::shutdown(); }
};

TEST_F(MemorySource, EmptyAndFilledSources) {
    // A source created without bytes is undefined, which differs from holding zero bytes: size,
    // time stamp and name are absent, and reading throws.
    const auto empty = MemoryDataSource::create();
    EXPECT_FALSE(empty->getSize());
    EXPECT_FALSE(empty->getTimeStamp());
    EXPECT_FALSE(empty->getName());
    EXPECT_EQ(empty->getCacheKey(), Io::FileId::createPseudoId(0));
    EXPECT_EQ(exceptionText([&] { empty->openForReading(); }), "Unable to read from undefined memory source.");

    const auto abc = MemoryDataSource::create(bytesOf("abc"), Io::ContentType(String(u"text/plain")));
    EXPECT_EQ(*abc->getSize(), 3);
    // The time stamp is a revision counter, and a source created with contents starts at 1.
    EXPECT_EQ(abc->getTimeStamp()->value, 1u);
    EXPECT_EQ(abc->getContentType()->text(), String(u"text/plain"));
    EXPECT_EQ(readAll(*abc), "abc");
    const auto same = MemoryDataSource::create(bytesOf("abc"), NONE);
    EXPECT_EQ(abc->getCacheKey(), same->getCacheKey());  // equal contents, equal keys
    const auto none = MemoryDataSource::create(Array<std::byte>(), NONE);
    // An empty array is defined content, so its size is 0 instead of absent and its key differs
    // from the pseudo id 0 of an undefined source.
    EXPECT_EQ(none->getCacheKey(), Io::FileId::createPseudoId(0xcbf29ce484222325ull));
    EXPECT_EQ(*none->getSize(), 0);
}

TEST_F(MemorySource, DevelopmentDescriptionsNameBaseAndSize) {
    ASSERT_TRUE(isDevelopmentEnviro());
    EXPECT_EQ(MemoryDataSource::create()->getDescription(), String(u"memory buffer (invalid)"));
    const auto abc = MemoryDataSource::create(bytesOf("abc"), NONE);
    // The text needs 19 characters: "0x", sixteen zero-padded hex digits and the terminator.
    char base[24];
    std::snprintf(base, sizeof base, "0x%016llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(abc->getBuffer().getData())));
    EXPECT_EQ(abc->getDescription().toStdString(), std::string("memory buffer (base: ") + base + ", size: 3)");
}

TEST_F(MemorySource, WriterPublishesOnFlushAndDestruction) {
    const auto source = MemoryDataSource::create(bytesOf("old"), NONE);
    // Opened before the writer, to show below that publishing new bytes leaves a running reader
    // alone.
    AutoPtr<Io::SeekableBinaryInputStream> early = source->openForReading();
    const uint64_t before = source->getTimeStamp()->value;
    const Io::FileId oldKey = source->getCacheKey();
    {
        AutoPtr<Io::SeekableBinaryOutputStream> out = source->openForWriting(Io::ContentType(String(u"image/x")));
        // A source admits one writer at a time, and the slot stays taken as long as "out" exists.
        EXPECT_EQ(exceptionText([&] { source->openForWriting(NONE); }), "Another output stream already exists.");
        out->write("ab", 2);
        EXPECT_EQ(readAll(*source), "old");  // nothing until the first flush
        out->flush();
        EXPECT_EQ(readAll(*source), "ab");
        EXPECT_EQ(source->getTimeStamp()->value, before + 1);
        // No flush follows, so this byte is published by the writer's destructor at the end of the
        // block.
        out->write("c", 1);
    }
    EXPECT_EQ(readAll(*source), "abc");
    // One step for the flush and one for the destruction; single writes do not count.
    EXPECT_EQ(source->getTimeStamp()->value, before + 2);
    EXPECT_EQ(source->getContentType()->text(), String(u"image/x"));
    EXPECT_FALSE(source->getCacheKey() == oldKey);
    std::string kept;
    char c;
    while (early->read(&c, 1) == 1) kept += c;
    EXPECT_EQ(kept, "old");  // an earlier reader keeps its bytes
    // Destroying the first writer has freed the slot.
    AutoPtr<Io::SeekableBinaryOutputStream> second = source->openForWriting(NONE);
    EXPECT_TRUE(second);
}

TEST_F(MemorySource, WriterOutlivingItsSourceDoesNothing) {
    // Declared outside the block so that the writer is still there after the source has gone.
    AutoPtr<Io::SeekableBinaryOutputStream> out;
    {
        const auto source = MemoryDataSource::create();
        out = source->openForWriting(NONE);
    }
    // There is no result to compare: the test passes if writing, flushing and destroying the
    // writer neither throw nor crash.
    out->write("x", 1);
    out->flush();
    out.reset();
}

TEST_F(MemorySource, ContentTypeChangesDoNotCountAndCopiesShare) {
    const auto source = MemoryDataSource::create(bytesOf("abc"), NONE);
    GenericObject& data = *source->getData();
    // Sets the content type through the source's data object. The revision follows the bytes
    // alone, so it stays at 1.
    data.setValue(Io::ContentType(String(u"a/b")), data.parseUnsafe(u"contentType"));
    EXPECT_EQ(source->getTimeStamp()->value, 1u);
    // The new buffer is not compared with the old one, so the revision goes from 1 to 2.
    source->setBuffer(MemoryDataSource::Buffer::copyOf("abc", 3));  // equal bytes, a change all the same
    EXPECT_EQ(source->getTimeStamp()->value, 2u);

    const EntityHolder<Entity> copy = source->makeNewInstance();
    auto& copied = static_cast<MemoryDataSource&>(*copy);
    // The using declaration makes the inherited method callable from the test.
    struct Access : MemoryDataSource {
        using MemoryDataSource::copyStateFrom;
    };
    static_cast<Access&>(copied).copyStateFrom(*source);
    EXPECT_EQ(copied.getBuffer().getData(), source->getBuffer().getData());  // shared, not copied
    // The copy takes over the revision 2 and does not start again at 1.
    EXPECT_EQ(copied.getTimeStamp()->value, 2u);
    EXPECT_EQ(copied.getCacheKey(), source->getCacheKey());
}

TEST_F(MemorySource, TextFormOfTheBytes) {
    struct Row {
        const char* bytes;  // null: no data
        const char* text;
    };
    // The text is Base64: one byte gives two characters and two padding signs, three bytes give
    // four characters without padding. Null and empty stay apart, as (null) and a pair of quotes.
    const Row rows[] = {{nullptr, "(null)"}, {"", "\"\""}, {"a", "YQ=="}, {"abc", "YWJj"}, {"abcd", "YWJjZA=="}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        MemoryDataSource::Buffer buffer =
            row.bytes ? MemoryDataSource::Buffer::copyOf(row.bytes, int32_t(std::strlen(row.bytes)))
                      : MemoryDataSource::Buffer();
        SimpleTextSerializer out;
        SerializationVisitor writer(out);
        defineSerialization(writer, buffer);
        EXPECT_EQ(out.getResult().toStdString(), row.text);
        // Filled beforehand, so that a deserializer leaving its target untouched would be noticed,
        // in the null row too.
        MemoryDataSource::Buffer back = MemoryDataSource::Buffer::copyOf("zz", 2);
        SimpleTextDeserializer in(out.getResult());
        SerializationVisitor reader(in);
        defineSerialization(reader, back);
        EXPECT_EQ(back.isNull(), row.bytes == nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.getData()), size_t(back.getSize())),
                  row.bytes ? row.bytes : "");
    }
}

} // namespace
