// How the core templates and String describe themselves to a serialization visitor.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "NorixLib/base/Optional.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/ColorGradientSerialization.h"
#include "NorixLib/io/CurveSerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/Serialization.h"
#include "NorixLib/io/XmlSerialization.h"
#include "NorixLib/io/tests/RecordingSerializer.h"
#include "NorixLib/string/String.h"

using namespace Norix;

TEST(Serialization, OptionalWritesHasValueThenValue) {
    NorixTest::RecordingSerializer out;
    SerializationVisitor writer(out);
    Optional<String> text = String(u"hi");
    defineSerialization(writer, text);
    // The number in an exit token is the group type: 0 for a plain group, while lists show up as 1
    // in the "leave" tokens further down. The String brings an unnamed group of its own, written
    // "-", inside the "value" group.
    const NorixTest::Tokens expected = {"enter hasValue", "bool 1",  "exit hasValue 0", "enter value",
                                        "enter -",        "str hi",  "exit - 0",        "exit value 0"};
    EXPECT_EQ(out.tokens, expected);

    NorixTest::ReplayingDeserializer in(out.tokens);
    SerializationVisitor reader(in);
    Optional<String> back;
    defineSerialization(reader, back);
    // The reader has to consume exactly the tokens that were written; a leftover would mean that
    // the two directions disagree about the layout.
    EXPECT_TRUE(in.finished());
    EXPECT_EQ(back, String(u"hi"));
}

TEST(Serialization, EmptyOptionalReadsBackAsReset) {
    NorixTest::RecordingSerializer out;
    SerializationVisitor writer(out);
    Optional<int32_t> none;
    defineSerialization(writer, none);
    // Without a value the "value" group is left out altogether, so the reader must decide from
    // hasValue whether to enter it.
    EXPECT_EQ(out.tokens, (NorixTest::Tokens{"enter hasValue", "bool 0", "exit hasValue 0"}));
    NorixTest::ReplayingDeserializer in(out.tokens);
    SerializationVisitor reader(in);
    // Starts engaged, because a reader that merely left its target alone would pass with an empty
    // one.
    Optional<int32_t> engaged = 7;
    defineSerialization(reader, engaged);
    EXPECT_FALSE(engaged.hasValue());
}

TEST(Serialization, StringIsOneUnnamedValueAndHonoursTheFilter) {
    NorixTest::RecordingSerializer out;
    SerializationVisitor writer(out);
    String empty;
    defineSerialization(writer, empty);
    EXPECT_EQ(out.tokens, (NorixTest::Tokens{"enter -", "str ", "exit - 0"}));
    out.tokens.clear();
    // Declining drops the surrounding unnamed group as well as the string, so nothing at all is
    // recorded.
    out.propertyFilter = &NorixTest::declineAll;
    String text(u"skipped");
    defineSerialization(writer, text);
    EXPECT_TRUE(out.tokens.empty());
}

// Outside XML an object type is a named string of the whole view, with a
// filter (shown the view under its name) or without one.
TEST(Serialization, ObjectTypeIsTheNamedStringOfTheWholeView) {
    // Static, so that the lambda can use it without a capture; only a lambda without captures
    // converts to the plain function pointer a filter is. It outlives the single runs and is
    // therefore cleared before each of them.
    static std::vector<std::string> asked;
    const auto acceptAll = [](const Detail::SerializationContextList*, TypeIndex type, const char* name, void*) {
        asked.push_back(std::string(name != nullptr ? name : "-") + (type == TypeIndex::of<StringView>() ? " view" : " other"));
        return true;
    };
    // The length 4 is passed explicitly below, because a search for the terminating zero would
    // stop after two units.
    const char16_t zeroInside[] = {u'a', u'b', 0, u'c'};
    const struct {
        const char* label;
        StringView type;
        int32_t length;
    } cases[] = {{"plain", StringView(u"Kind.A"), 6}, {"empty", StringView(), 0}, {"zero inside", StringView(zeroInside, 4), 4}};
    for (const auto& c : cases) {
        for (const bool filtered : {false, true}) {
            asked.clear();
            NorixTest::RecordingSerializer out;
            if (filtered) out.propertyFilter = acceptAll;
            serializeObjectType(out, c.type, "type");
            // An assertion that ends the test, since tokens[4] is read right after it. The
            // outermost pair belongs to the name "type" and the three tokens between them to the
            // string.
            ASSERT_EQ(out.tokens.size(), 5u) << c.label;
            EXPECT_EQ(out.tokens[0], "enter type");
            EXPECT_EQ(out.tokens[4], "exit type 0");
            // The filter is asked exactly once, for the named view; the string written inside that
            // group does not lead to a second question.
            EXPECT_EQ(asked, filtered ? std::vector<std::string>{"type view"} : std::vector<std::string>()) << c.label;

            // The stored text is all of the view, the zero and what follows it too.
            Io::ArrayOutputStream stream;
            {
                // The serializer gets its own block so that it is destroyed before the stream's
                // bytes are taken for reading.
                BinarySerializer binary(stream);
                if (filtered) binary.propertyFilter = acceptAll;
                serializeObjectType(binary, c.type, "type");
            }
            Io::MemoryInputStream in(stream.data().data(), int64_t(stream.data().size()));
            BinaryDeserializer back(in, int64_t(stream.data().size()));
            const String text = deserializeObjectType(back, "type");
            // For "zero inside" the length must be 4; text cut at the zero would have 2. It is
            // checked first so that a failure names the case and whether a filter was set.
            ASSERT_EQ(text.length(), c.length) << c.label << (filtered ? " filtered" : "");
            EXPECT_TRUE(StringView(text) == c.type) << c.label;
        }
    }
    NorixTest::RecordingSerializer declined;
    declined.propertyFilter = &NorixTest::declineAll;
    serializeObjectType(declined, u"Kind.A", "type");
    EXPECT_TRUE(declined.tokens.empty());
}

// A filter is a plain function: what it needs it finds among the decorators
// of the side that asks, before every value, with the value's own name.
TEST(Serialization, AFilterFindsItsOwnerAmongTheDecoratorsOfEitherSide) {
    struct Owner {
        std::vector<std::string> asked;
    };
    // It captures nothing, so it reaches its Owner only through the contexts it is handed. It does
    // not check the pointer it gets back, so an Owner must be attached before the first value goes
    // through.
    const PropertyFilter skipNamedSkipped = [](const Detail::SerializationContextList* contexts, TypeIndex,
                                               const char* name, void*) {
        contexts->getDecorator<Owner>()->asked.push_back(name != nullptr ? name : "-");
        return name == nullptr || std::string(name) != "skipped";
    };
    Owner writing;
    NorixTest::RecordingSerializer out;
    // Attached by address: the Owner is a local declared before the serializer and so outlives it.
    out.attach(&writing);
    out.propertyFilter = skipNamedSkipped;
    SerializationVisitor writer(out);
    int32_t kept = 1, skipped = 2;
    writer.namedValue("kept", kept);
    writer.namedValue("skipped", skipped);
    EXPECT_EQ(writing.asked, (std::vector<std::string>{"kept", "skipped"}));
    // A declined value leaves no trace in the output. The reader therefore needs the same filter,
    // or it would look for "skipped" after the last token.
    EXPECT_EQ(out.tokens, (NorixTest::Tokens{"enter kept", "int4 1", "exit kept 0"}));

    Owner reading;
    NorixTest::ReplayingDeserializer in(out.tokens);
    in.attach(&reading);
    in.propertyFilter = skipNamedSkipped;
    SerializationVisitor reader(in);
    kept = 0;
    // Differs from the 2 on the writing side, so a 7 at the end proves that the declined read did
    // not touch the variable.
    skipped = 7;
    reader.namedValue("kept", kept);
    reader.namedValue("skipped", skipped);
    EXPECT_TRUE(in.finished());
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(skipped, 7);
    EXPECT_EQ(reading.asked, writing.asked);
}

namespace {

std::string leaveToken(const char* name, Detail::SerializerBase::GroupType type) {
    return "leave " + NorixTest::nameOf(name) + " " + std::to_string(int(type));
}

/// Fails at its `failAt`-th float; records the groups left meanwhile.
struct FailingWriter : NorixTest::RecordingSerializer {
    // Counts down with each float: with 3, two floats pass and the third throws. Left at 0, the
    // first call makes it -1 and the writer does not fail.
    int failAt = 0;
    NorixTest::Tokens left;
    void serializeFloat(double value, int32_t width) override {
        if (--failAt == 0) throw Exception(u"write failed");
        RecordingSerializer::serializeFloat(value, width);
    }
    // Called for groups abandoned by an exception, not for those closed normally. That is why the
    // finished first item does not appear in the "gradient position" case below.
    void leaveGroup(const char* name, GroupType type) override { left.push_back(leaveToken(name, type)); }
};

struct FailingReader : NorixTest::ReplayingDeserializer {
    using ReplayingDeserializer::ReplayingDeserializer;
    int failAt = 0;
    NorixTest::Tokens left;
    double deserializeFloat(int32_t width) override {
        if (--failAt == 0) throw Exception(u"read failed");
        return ReplayingDeserializer::deserializeFloat(width);
    }
    void leaveGroup(const char* name, GroupType type) override { left.push_back(leaveToken(name, type)); }
};

/// Writes `value` through a writer failing at float `failAt`, then reads
/// its whole form through a reader failing there; the groups each left.
template <class T>
std::pair<NorixTest::Tokens, NorixTest::Tokens> leftOnFailure(T value, int failAt) {
    // The reader needs a complete recording to replay, and the failing writer's own tokens end at
    // the failure, so the value is first written in full by a recorder that does not fail.
    NorixTest::RecordingSerializer whole;
    SerializationVisitor complete(whole);
    defineSerialization(complete, value);

    FailingWriter out;
    out.failAt = failAt;
    SerializationVisitor writer(out);
    EXPECT_THROW(defineSerialization(writer, value), Exception);
    FailingReader in(whole.tokens);
    in.failAt = failAt;
    SerializationVisitor reader(in);
    T read{};
    EXPECT_THROW(defineSerialization(reader, read), Exception);
    return {out.left, in.left};
}

} // namespace

// An element of a list that fails leaves its own group, the list's and the
// enclosing named value's, innermost first, on either side.
TEST(ListSerialization, AFailingElementLeavesItsGroupAndItsList) {
    ColorGradient gradient;
    gradient.controlPoints.add({{10, 1, 0.5f}, 0});
    gradient.controlPoints.add({{20, 0.5f, 1}, 1});
    using Tokens = NorixTest::Tokens;
    // A gradient point has three colour floats and then its position, so float 2 lies in the first
    // colour and float 8 (3 + 1 + 3 + 1) is the second point's position. A default Curve already
    // has points, so it can fail without being filled first.
    const struct {
        const char* label;
        std::pair<Tokens, Tokens> left;
        Tokens expected;
    } cases[] = {
        {"curve point", leftOnFailure(Curve(), 3), {"leave item 0", "leave - 1", "leave controlPoints 0"}},
        {"curve handle", leftOnFailure(Curve(), 7),
         {"leave rightHandle 0", "leave item 0", "leave - 1", "leave pointsData 0"}},
        {"gradient colour", leftOnFailure(gradient, 2),
         {"leave color 0", "leave item 0", "leave - 1", "leave controlPoints 0"}},
        {"gradient position", leftOnFailure(gradient, 8),
         {"leave position 0", "leave item 0", "leave - 1", "leave controlPoints 0"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.left.first, c.expected) << c.label << " written";
        EXPECT_EQ(c.left.second, c.expected) << c.label << " read";
    }

    // A stored count that no list can hold is refused, and the list left.
    struct HugeList : NorixTest::ReplayingDeserializer {
        using ReplayingDeserializer::ReplayingDeserializer;
        Tokens left;
        // One more than 2^32: cut to 32 bits it would become 1 and pass for a valid count, so the
        // check has to be made on the full 64-bit value.
        int64_t enterList(const char*) override { return (int64_t(1) << 32) + 1; }
        void leaveGroup(const char* name, GroupType type) override { left.push_back(leaveToken(name, type)); }
    } huge(Tokens{"enter controlPoints"});
    // One token is enough for the replay, because enterList is overridden and the refusal comes
    // before the first item.
    SerializationVisitor reader(huge);
    ColorGradient read;
    EXPECT_THROW(defineSerialization(reader, read), Exception);
    // No "item" is left here, unlike in the table above: the list was entered but no element
    // begun.
    EXPECT_EQ(huge.left, (Tokens{"leave - 1", "leave controlPoints 0"}));
}
