// The memory data-source buffer: shared bytes compared by identity, its
// registration, the raw binary form through the size-and-data decorators
// and the Base64 text form with its refusals.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/common/Lib.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/SimpleTextSerialization.h"
#include "NorixLib/model/dataObjects/native/builtin/MemoryDataSourceBuffer.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"

namespace {

using namespace Norix;
using namespace Norix::DataObjects;
using Buffer = MemoryDataSourceBuffer;

// Exercises Buffer through the type definition that SetUp looks up, so both serialized forms come
// from what the library registers for the type. The helpers work in pairs: text and binary write a
// buffer out, fromText and fromBinary read into an existing one. Because reading overwrites a
// buffer the test already holds, the tests can also see what is left of the old value after a
// refusal.
class MemoryBufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        Lib::startup();
        type = TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<Buffer>());
        ASSERT_TRUE(type);
    }
    void TearDown() override {
        // The definition is let go before the shutdown, so the fixture holds no type past the
        // library's life.
        type = nullptr;
        Lib::shutdown();
    }
    static Buffer of(const char* text) { return Buffer::copyOf(text, int32_t(std::strlen(text))); }
    static std::string bytes(const Buffer& buffer) {
        return std::string(reinterpret_cast<const char*>(buffer.getData()), size_t(buffer.getSize()));
    }
    std::string text(const Buffer& buffer) const {
        SimpleTextSerializer serializer;
        type->serializeValue(&buffer, serializer);
        return serializer.getResult().toStdString();
    }
    void fromText(Buffer& buffer, const char16_t* text) const {
        SimpleTextDeserializer deserializer{String(text)};
        type->deserializeValue(&buffer, deserializer);
    }
    std::vector<uint8_t> binary(const Buffer& buffer) const {
        Io::ArrayOutputStream out;
        {
            // The inner scope destroys the serializer before the stream's bytes are taken, so
            // whatever it writes up to its end is included.
            BinarySerializer serializer(out);
            type->serializeValue(&buffer, serializer);
        }
        const auto* first = reinterpret_cast<const uint8_t*>(out.data().data());
        return std::vector<uint8_t>(first, first + out.data().size());
    }
    void fromBinary(Buffer& buffer, const std::vector<uint8_t>& data) const {
        Io::MemoryInputStream in(data.data(), int64_t(data.size()));
        BinaryDeserializer deserializer(in, int64_t(data.size()));
        type->deserializeValue(&buffer, deserializer);
    }

    SharedPtr<TypeDefinition> type;
};

TEST_F(MemoryBufferTest, RegisteredUnderTheDataSourceNameAndEqualByIdentity) {
    EXPECT_EQ(type->getName().toStdString(), "Pellam.MemoryDataSource.Buffer");
    EXPECT_EQ(type->getSupportedOperations().raw(), 0);
    Buffer fresh;
    type->constructDefaultValue(&fresh);
    EXPECT_TRUE(fresh.isNull());
    const Buffer a = of("abc");
    const Buffer shared = a;
    EXPECT_EQ(shared.getData(), a.getData());
    EXPECT_TRUE(type->areValuesEqual(&a, &shared));
    const Buffer same = of("abc");
    EXPECT_FALSE(type->areValuesEqual(&a, &same)); // equal bytes, another array
    EXPECT_TRUE(type->areValuesEqual(&fresh, &fresh));
}

TEST_F(MemoryBufferTest, TextFormIsBase64OrNull) {
    EXPECT_EQ(text(of("abc")), "YWJj");
    // One byte fills two characters, the second only in part, and padding completes the group of
    // four; the three bytes above need none.
    EXPECT_EQ(text(of("a")), "YQ==");
    // A null pointer with size 0 makes an empty buffer, which is written differently from the null
    // buffer below.
    EXPECT_EQ(text(Buffer::copyOf(nullptr, 0)), "\"\"");
    EXPECT_EQ(text(Buffer()), "(null)");

    Buffer read = of("old");
    fromText(read, u"YWJj");
    EXPECT_EQ(bytes(read), "abc");
    fromText(read, u"(null)");
    EXPECT_TRUE(read.isNull());
    // An empty buffer reads back empty, not null.
    fromText(read, u"\"\"");
    EXPECT_FALSE(read.isNull());
    EXPECT_EQ(read.getSize(), 0);
    // A lone final character carries no byte.
    fromText(read, u"YWJjZ===");
    EXPECT_EQ(bytes(read), "abc");
    fromText(read, u"Y===");
    EXPECT_FALSE(read.isNull());
    EXPECT_EQ(read.getSize(), 0);
}

TEST_F(MemoryBufferTest, CorruptedTextIsRefusedAndKeepsTheValue) {
    // In turn: three characters instead of a full group, padding without data, a character outside
    // the alphabet, and data after padding.
    for (const char16_t* bad : {u"YWJ", u"====", u"YW*j", u"YQ=Q"}) {
        Buffer read = of("kept");
        try {
            fromText(read, bad);
            ADD_FAILURE() << String(bad).toStdString() << " was read";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Base64-encoded data is corrupted.");
        }
        EXPECT_EQ(bytes(read), "kept");
    }
}

TEST_F(MemoryBufferTest, BinaryFormIsSizeAndRawBytes) {
    const std::vector<uint8_t> abc = binary(of("abc"));
    ASSERT_EQ(abc.size(), 4u); // a one-byte size, then the bytes
    EXPECT_EQ(std::string(abc.begin() + 1, abc.end()), "abc");
    Buffer read;
    fromBinary(read, abc);
    EXPECT_EQ(bytes(read), "abc");

    // Null and empty need different binary forms, as each must read back as itself.
    fromBinary(read, binary(Buffer()));
    EXPECT_TRUE(read.isNull());
    fromBinary(read, binary(Buffer::copyOf(nullptr, 0)));
    EXPECT_FALSE(read.isNull());
    EXPECT_EQ(read.getSize(), 0);

    // A size beyond the bytes present is refused before anything is allocated.
    Buffer kept = of("kept");
    std::vector<uint8_t> claim = binary(of("abcdefgh"));
    // Keeps the size, which claims eight bytes, but only the first three of them.
    claim.resize(4);
    EXPECT_THROW(fromBinary(kept, claim), Exception);
    EXPECT_EQ(bytes(kept), "kept");
}

} // namespace
