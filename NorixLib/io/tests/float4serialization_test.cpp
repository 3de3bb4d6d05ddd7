// Float4 and Int4 as four lanes in order.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "NorixLib/geometry/Float4.h"
#include "NorixLib/io/Serialization.h"

using namespace Norix;

namespace {

// Records written values and plays them back in order.
struct Tape final : ISerializer, IDeserializer {
    std::vector<double> values;
    // Both calls that play values back share this index, so values must be read in the order they
    // were written.
    size_t next = 0;
    // Float widths are kept positive and integer widths negative, so one list tells both kind and
    // size: a float lane gives 4, an integer lane -4.
    std::vector<int32_t> widths;
    void enterGroup(const char*) override {}
    void enterBlock(const char*) override {}
    void enterList(const char*, int64_t) override {}
    int64_t enterList(const char*) override { return -1; }
    bool isEndOfGroup(const char*) override { return false; }
    void exitGroup(const char*, GroupType) override {}
    void serializeBool(bool) override {}
    void serializeInt(int64_t value, int32_t width) override {
        // A double holds every int32_t exactly, so the lanes of an Int4 survive the trip through
        // this list unchanged.
        values.push_back(double(value));
        widths.push_back(-width);
    }
    void serializeUInt(uint64_t, int32_t) override {}
    void serializeFloat(double value, int32_t width) override {
        values.push_back(value);
        widths.push_back(width);
    }
    void serializeString(const char16_t*, int64_t) override {}
    bool deserializeBool() override { return false; }
    int64_t deserializeInt(int32_t) override { return int64_t(values[next++]); }
    uint64_t deserializeUInt(int32_t) override { return 0; }
    double deserializeFloat(int32_t) override { return values[next++]; }
    void deserializeString(String&) override {}
};

} // namespace

TEST(Float4, SerializesFourLanesInOrder) {
    Tape tape;
    Float4 written(1.5f, -2.0f, 3.25f, 4.0f);
    Int4 writtenInts(7, -8, 9, 10);
    // Tape is both serializer and deserializer, so the cast picks which constructor of the visitor
    // is meant.
    SerializationVisitor writer(static_cast<ISerializer&>(tape));
    defineSerialization(writer, written);
    defineSerialization(writer, writtenInts);
    EXPECT_EQ(tape.values, (std::vector<double>{1.5, -2.0, 3.25, 4.0, 7, -8, 9, 10}));
    EXPECT_EQ(tape.widths, (std::vector<int32_t>{4, 4, 4, 4, -4, -4, -4, -4}));

    Float4 read;
    Int4 readInts;
    // Writing only appended to the tape and next is still 0, so reading starts at the first float
    // lane without a rewind.
    SerializationVisitor reader(static_cast<IDeserializer&>(tape));
    defineSerialization(reader, read);
    defineSerialization(reader, readInts);
    EXPECT_TRUE(read == written);
    EXPECT_TRUE(readInts == writtenInts);
}
