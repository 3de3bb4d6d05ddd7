// The randomised range: interpolation ends and its serialised form.

#include <gtest/gtest.h>

#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "Tintwork/RandomizedParam.h"

namespace Norix {
namespace {

// Checks that lerp gives back its operands exactly at 0 and 1 and mixes each of the three fields
// in between, then sends a range through the binary serializer and back. written and readBack are
// the two halves of that trip and share defineSerialization, so one definition sets the order of
// the fields for both.
TEST(RandomizedParam, LerpEndsAreExact) {
    // The sizes differ widely on purpose: computing a + (b - a) * t can miss b by rounding at t =
    // 1, which the exact comparison would show.
    const RandomizedParam a{0.1f, 0.7f, 0.3f}, b{-5.0f, 1e7f, 0.001f};
    EXPECT_EQ(RandomizedParam::lerp(a, b, 0.0f), a);
    EXPECT_EQ(RandomizedParam::lerp(a, b, 1.0f), b);
    const RandomizedParam half = RandomizedParam::lerp(RandomizedParam{0, 2, 4}, RandomizedParam{2, 4, 8}, 0.5f);
    EXPECT_EQ(half, (RandomizedParam{1, 3, 6}));
}

std::vector<uint8_t> written(RandomizedParam value) {
    Io::ArrayOutputStream stream;
    {
        // The inner block destroys the serializer before the stream's bytes are taken, so nothing
        // it may still write at its end is missed.
        BinarySerializer out(stream);
        SerializationVisitor visitor(out);
        defineSerialization(visitor, value);
    }
    const auto data = stream.data();
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    return std::vector<uint8_t>(bytes, bytes + data.size());
}

RandomizedParam readBack(const std::vector<uint8_t>& bytes) {
    Io::MemoryInputStream stream(bytes.data(), int64_t(bytes.size()));
    BinaryDeserializer in(stream, int64_t(bytes.size()));
    SerializationVisitor visitor(in);
    RandomizedParam value;
    defineSerialization(visitor, value);
    return value;
}

TEST(RandomizedParam, BinaryFormReadsBack) {
    const RandomizedParam value{-1.5f, 2.25f, 0.125f};
    EXPECT_EQ(readBack(written(value)), value);
}

TEST(RandomizedParam, TruncatedBinaryFormIsAnError) {
    std::vector<uint8_t> bytes = written(RandomizedParam{1, 2, 3});
    // Two bytes short of a full record: the read has to throw rather than return a partly filled
    // range.
    bytes.resize(bytes.size() - 2);
    EXPECT_THROW(readBack(bytes), Exception);
}

} // namespace
} // namespace Norix
