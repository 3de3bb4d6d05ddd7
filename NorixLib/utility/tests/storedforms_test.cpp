// Values of the foundation and the general utilities written through every
// back end that stores them (binary, XML, simple text) and read back equal:
// optional values, four-lane vectors, sample interpolations in every state
// (including raw fields a normalising reader would change) and colour
// gradients from empty to several points.

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <functional>
#include <string>

#include "NorixLib/base/Optional.h"
#include "NorixLib/geometry/Float4.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/ColorGradientSerialization.h"
#include "NorixLib/io/CurveSerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/SimpleTextSerialization.h"
#include "NorixLib/io/XmlSerialization.h"

using namespace Norix;

namespace {

/// Writes `value` through one back end and reads it into `read`.
template <class T>
using RoundTrip = std::function<void(T& value, T& read)>;

template <class T>
void binary(T& value, T& read) {
    Io::ArrayOutputStream stream;
    {
        BinarySerializer out(stream);
        SerializationVisitor visitor(out);
        defineSerialization(visitor, value);
    }
    const auto data = stream.data();
    Io::MemoryInputStream input(data.data(), int64_t(data.size()));
    BinaryDeserializer in(input, int64_t(data.size()));
    SerializationVisitor visitor(in);
    defineSerialization(visitor, read);
}

template <class T>
void xml(T& value, T& read) {
    Io::ArrayOutputStream stream;
    {
        XmlSerializer out(stream, String(u"value"));
        SerializationVisitor visitor(out);
        defineSerialization(visitor, value);
        out.finalize();
    }
    const auto data = stream.data();
    Io::MemoryInputStream input(data.data(), int64_t(data.size()));
    XmlDeserializer in(input);
    SerializationVisitor visitor(in);
    defineSerialization(visitor, read);
    in.finalize();
}

template <class T>
void simpleText(T& value, T& read) {
    SimpleTextSerializer out;
    {
        SerializationVisitor visitor(out);
        defineSerialization(visitor, value);
    }
    SimpleTextDeserializer in(out.getResult());
    SerializationVisitor visitor(in);
    defineSerialization(visitor, read);
    EXPECT_FALSE(in.hasMoreData()) << in.getRemainingData();
}

template <class T>
std::vector<std::pair<const char*, RoundTrip<T>>> backends() {
    return {{"binary", &binary<T>}, {"xml", &xml<T>}, {"simple text", &simpleText<T>}};
}

/// Every value through every back end; `blank` is what the reader starts
/// from, different from every value so that a field left unread shows.
template <class T, class Equal>
void expectRoundTrips(const std::vector<T>& values, const T& blank, Equal equal) {
    for (const auto& [name, roundTrip] : backends<T>()) {
        for (size_t i = 0; i < values.size(); ++i) {
            T value = values[i];
            T read = blank;
            roundTrip(value, read);
            EXPECT_TRUE(equal(read, values[i])) << name << ", value " << i;
        }
    }
}

} // namespace

TEST(StoredForms, Optionals) {
    const auto same = [](const auto& a, const auto& b) { return a == b; };
    expectRoundTrips<Optional<String>>(
        {Optional<String>(), Optional<String>(String(u"word")), Optional<String>(String(u"two words")),
         Optional<String>(String())},
        Optional<String>(String(u"blank")), same);
    expectRoundTrips<Optional<float>>({Optional<float>(), Optional<float>(-1.5f), Optional<float>(3.0e38f)},
                                      Optional<float>(7.0f), same);
    expectRoundTrips<Optional<int32_t>>({Optional<int32_t>(), Optional<int32_t>(INT32_MIN), Optional<int32_t>(-7)},
                                        Optional<int32_t>(1), same);
}

TEST(StoredForms, FourLaneVectors) {
    // Bit for bit: negative zero, the smallest and largest floats, a value
    // that needs all nine digits, infinities and NaN come back as written.
    const float inf = std::numeric_limits<float>::infinity();
    expectRoundTrips<Float4>({Float4(0, 0, 0, 0), Float4(1, -2.5f, 3.0e8f, 0.125f),
                              Float4(-0.0f, std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::max(),
                                     0.1f),
                              Float4(inf, -inf, std::numeric_limits<float>::quiet_NaN(), 16777217.0f)},
                             Float4(9, 9, 9, 9), [](const Float4& a, const Float4& b) {
                                 for (int lane = 0; lane < 4; ++lane) {
                                     if (std::bit_cast<uint32_t>(a[lane]) != std::bit_cast<uint32_t>(b[lane])) {
                                         return false;
                                     }
                                 }
                                 return true;
                             });
    expectRoundTrips<Int4>({Int4(0, 0, 0, 0), Int4(INT32_MIN, -1, 7, INT32_MAX)}, Int4(5), [](Int4 a, Int4 b) {
        return std::memcmp(&a, &b, sizeof(Int4)) == 0;
    });
}

TEST(StoredForms, SampleInterpolationsInEveryState) {
    using State = SampleInterpolation::State;
    // Fields are stored as they are: a single sample keeps the second sample
    // and amount the two-sample constructor left, and an odd raw value stays.
    const std::vector<SampleInterpolation> values = {
        SampleInterpolation(),
        SampleInterpolation(5),
        SampleInterpolation(-3, 4, 0.25f),
        SampleInterpolation(2, 2, 0.5f),
        SampleInterpolation::fromRaw({State::SingleSample, 6, 9, 0.75f}),
        SampleInterpolation::fromRaw({State::Invalid, -1, 12, 2.0f}),
        SampleInterpolation::fromRaw({State::Interpolated, INT32_MIN, INT32_MAX, 0.5f}),
    };
    expectRoundTrips<SampleInterpolation>(
        values, SampleInterpolation::fromRaw({State::Interpolated, 100, 200, 0.125f}),
        [](const SampleInterpolation& a, const SampleInterpolation& b) {
            const SampleInterpolation::Raw x = a.raw(), y = b.raw();
            return x.state == y.state && x.firstSample == y.firstSample && x.secondSample == y.secondSample &&
                   x.interpolationAmount == y.interpolationAmount;
        });
}

TEST(StoredForms, ColorGradients) {
    using Point = ColorGradient::ControlPoint;
    ColorGradient empty;
    ColorGradient one;
    one.controlPoints.add(Point{{200, 0.5f, 0.25f}, 0.5f});
    ColorGradient several;
    several.controlPoints.add(Point{{350, 0.25f, 1}, 0});
    several.controlPoints.add(Point{{10, 1, 0.5f}, 0.5f});
    several.controlPoints.add(Point{{120.5f, 0, 0.125f}, 1});
    several.controlPoints.add(Point{{0, 0, 0}, 1});  // a repeated position stays
    ColorGradient blank;
    blank.controlPoints.add(Point{{1, 1, 1}, 0.75f});
    expectRoundTrips<ColorGradient>({empty, one, several}, blank, [](const ColorGradient& a, const ColorGradient& b) {
        if (a.controlPoints.size() != b.controlPoints.size()) {
            return false;
        }
        for (int32_t i = 0; i < a.controlPoints.size(); ++i) {
            if (!(a.controlPoints[i] == b.controlPoints[i])) {
                return false;
            }
        }
        return true;
    });
}
