// Colour gradients through the binary and the XML back ends, and the
// property filter skipping parts of them.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/ColorGradientSerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/XmlSerialization.h"

using namespace Norix;
using Point = ColorGradient::ControlPoint;

namespace {

// Each number here has an exact binary form, such as 0.125 and 120.5, so the points can be
// compared with == even after a trip through text. A fresh copy serves as the value written, the
// value expected and the start value of the destination.
ColorGradient sample() {
    ColorGradient g;
    g.controlPoints.add(Point{{350, 0.25f, 1}, 0});
    g.controlPoints.add(Point{{10, 1, 0.5f}, 0.5f});
    g.controlPoints.add(Point{{120.5f, 0, 0.125f}, 1});
    return g;
}

/// Refuses every value of type T, and counts what it was asked. Its filter
/// finds it among the decorators of the side that asks.
template <class T>
struct Refuse {
    int asked = 0;
    // The filter is static and gets at its counter through the decorators, so the object must be
    // attached before the first property is visited. False means skip; types other than T pass,
    // but are counted too.
    static bool filter(const Detail::SerializationContextList* contexts, TypeIndex type, const char*, void*) {
        ++contexts->getDecorator<Refuse>()->asked;
        return !(type == TypeIndex::of<T>());
    }
    // The side's decorators refer to this object, so it has to outlive the serializer or
    // deserializer it is installed on.
    void installOn(Detail::SerializationContextList& contexts, PropertyFilter& sideFilter) {
        contexts.attach(this);
        sideFilter = &filter;
    }
};

/// Called with a side's decorators and its filter member.
using Filter = std::function<void(Detail::SerializationContextList&, PropertyFilter&)>;

struct Backend {
    const char* name;
    // The first filter goes to the writing side, the second to the reading side.
    std::function<ColorGradient(ColorGradient, const Filter&, const Filter&)> roundTrip;
};

// The inner block destroys the serializer before the bytes are taken. The destination starts as
// sample(), not empty, so a caller can tell a list that was replaced from one that was left alone.
ColorGradient binaryRoundTrip(ColorGradient value, const Filter& onWrite, const Filter& onRead) {
    Io::ArrayOutputStream stream;
    {
        BinarySerializer out(stream);
        onWrite(out, out.propertyFilter);
        SerializationVisitor visitor(out);
        defineSerialization(visitor, value);
    }
    const auto data = stream.data();
    Io::MemoryInputStream input(data.data(), int64_t(data.size()));
    BinaryDeserializer in(input, int64_t(data.size()));
    onRead(in, in.propertyFilter);
    ColorGradient read = sample();
    SerializationVisitor visitor(in);
    defineSerialization(visitor, read);
    return read;
}

// Unlike the binary trip, both sides need finalize(): the writer's before the stream's bytes are
// taken, the reader's after the value has been read.
ColorGradient xmlRoundTrip(ColorGradient value, const Filter& onWrite, const Filter& onRead) {
    Io::ArrayOutputStream stream;
    {
        XmlSerializer out(stream, String(u"gradient"));
        onWrite(out, out.propertyFilter);
        SerializationVisitor visitor(out);
        defineSerialization(visitor, value);
        out.finalize();
    }
    const auto data = stream.data();
    Io::MemoryInputStream input(data.data(), int64_t(data.size()));
    XmlDeserializer in(input);
    onRead(in, in.propertyFilter);
    ColorGradient read = sample();
    SerializationVisitor visitor(in);
    defineSerialization(visitor, read);
    in.finalize();
    return read;
}

const Backend kBackends[] = {{"binary", binaryRoundTrip}, {"xml", xmlRoundTrip}};
const Filter kNone = [](Detail::SerializationContextList&, PropertyFilter&) {};

} // namespace

TEST(ColorGradientSerialization, RoundTripKeepsPointsInOrder) {
    for (const Backend& backend : kBackends) {
        SCOPED_TRACE(backend.name);
        const ColorGradient read = backend.roundTrip(sample(), kNone, kNone);
        EXPECT_TRUE(read.controlPoints == sample().controlPoints);
        EXPECT_EQ(read.controlPoints.capacity(), read.controlPoints.size());
        // The destination held three points before reading, so a size of 0 shows that a stored
        // empty list replaces them.
        EXPECT_EQ(backend.roundTrip(ColorGradient(), kNone, kNone).controlPoints.size(), 0);
    }
}

TEST(ColorGradientSerialization, FilterSkipsItemsColoursAndTheList) {
    // Items refused on writing leave no trace but the list itself.
    Refuse<Point> items;
    Io::ArrayOutputStream stream;
    {
        XmlSerializer out(stream, String(u"gradient"));
        items.installOn(out, out.propertyFilter);
        SerializationVisitor visitor(out);
        ColorGradient g = sample();
        defineSerialization(visitor, g);
        out.finalize();
    }
    const auto data = stream.data();
    const std::string xml(reinterpret_cast<const char*>(data.data()), size_t(data.size()));
    EXPECT_NE(xml.find("controlPoints"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("item"), std::string::npos) << xml;
    // The list is accepted and each of its points refused, 1 + 3 = 4. Colour and position inside a
    // refused point are not asked about, or the count would be higher.
    EXPECT_EQ(items.asked, 4); // the list and three items

    for (const Backend& backend : kBackends) {
        SCOPED_TRACE(backend.name);
        // Colours refused on both sides keep their zeros; positions pass.
        Refuse<Hsv> colours;
        const Filter skipColours = [&](auto& contexts, PropertyFilter& f) { colours.installOn(contexts, f); };
        const ColorGradient read = backend.roundTrip(sample(), skipColours, skipColours);
        ASSERT_EQ(read.controlPoints.size(), 3);
        for (int32_t i = 0; i < 3; ++i) {
            // The destination started with the sample's colours, so zeros here mean its old
            // elements were not reused for the points read.
            EXPECT_EQ(read.controlPoints[i].color, Hsv{});
            EXPECT_EQ(read.controlPoints[i].position, sample().controlPoints[i].position);
        }

        // A refused list leaves the gradient being read as it was.
        Refuse<Stack<Point>> list;
        const Filter skipList = [&](auto& contexts, PropertyFilter& f) { list.installOn(contexts, f); };
        ColorGradient other;
        // One point unlike the sample's three: had the list got through on either back end, the
        // result would show it.
        other.controlPoints.add(Point{{1, 2, 3}, 4});
        EXPECT_TRUE(backend.roundTrip(other, skipList, skipList).controlPoints == sample().controlPoints);
    }
}
