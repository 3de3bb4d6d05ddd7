// How the core templates and String describe themselves to a serialization visitor.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "NorixLib/base/Optional.h"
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
    const NorixTest::Tokens expected = {"enter hasValue", "bool 1",  "exit hasValue 0", "enter value",
                                        "enter -",        "str hi",  "exit - 0",        "exit value 0"};
    EXPECT_EQ(out.tokens, expected);

    NorixTest::ReplayingDeserializer in(out.tokens);
    SerializationVisitor reader(in);
    Optional<String> back;
    defineSerialization(reader, back);
    EXPECT_TRUE(in.finished());
    EXPECT_EQ(back, String(u"hi"));
}

TEST(Serialization, EmptyOptionalReadsBackAsReset) {
    NorixTest::RecordingSerializer out;
    SerializationVisitor writer(out);
    Optional<int32_t> none;
    defineSerialization(writer, none);
    EXPECT_EQ(out.tokens, (NorixTest::Tokens{"enter hasValue", "bool 0", "exit hasValue 0"}));
    NorixTest::ReplayingDeserializer in(out.tokens);
    SerializationVisitor reader(in);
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
    out.propertyFilter = &NorixTest::declineAll;
    String text(u"skipped");
    defineSerialization(writer, text);
    EXPECT_TRUE(out.tokens.empty());
}

// Outside XML an object type is the named String value, with a filter or without one.
TEST(Serialization, ObjectTypeIsTheNamedStringUpToItsFirstZero) {
    const auto acceptAll = [](const Detail::SerializationContextList*, TypeIndex, const char*, void*) { return true; };
    const char16_t zeroInside[] = {u'a', u'b', 0, u'c'};
    const struct {
        const char* label;
        StringView type;
        const char* text;
    } cases[] = {{"plain", StringView(u"Kind.A"), "str Kind.A"},
                 {"empty", StringView(), "str "},
                 {"zero inside", StringView(zeroInside, 4), "str ab"}};
    for (const auto& c : cases) {
        for (const bool filtered : {false, true}) {
            NorixTest::RecordingSerializer out;
            if (filtered) out.propertyFilter = acceptAll;
            serializeObjectType(out, c.type, "type");
            EXPECT_EQ(out.tokens, (NorixTest::Tokens{"enter type", "enter -", c.text, "exit - 0", "exit type 0"}))
                << c.label << (filtered ? " filtered" : "");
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
    const PropertyFilter skipNamedSkipped = [](const Detail::SerializationContextList* contexts, TypeIndex,
                                               const char* name, void*) {
        contexts->getDecorator<Owner>()->asked.push_back(name != nullptr ? name : "-");
        return name == nullptr || std::string(name) != "skipped";
    };
    Owner writing;
    NorixTest::RecordingSerializer out;
    out.attach(&writing);
    out.propertyFilter = skipNamedSkipped;
    SerializationVisitor writer(out);
    int32_t kept = 1, skipped = 2;
    writer.namedValue("kept", kept);
    writer.namedValue("skipped", skipped);
    EXPECT_EQ(writing.asked, (std::vector<std::string>{"kept", "skipped"}));
    EXPECT_EQ(out.tokens, (NorixTest::Tokens{"enter kept", "int4 1", "exit kept 0"}));

    Owner reading;
    NorixTest::ReplayingDeserializer in(out.tokens);
    in.attach(&reading);
    in.propertyFilter = skipNamedSkipped;
    SerializationVisitor reader(in);
    kept = 0;
    skipped = 7;
    reader.namedValue("kept", kept);
    reader.namedValue("skipped", skipped);
    EXPECT_TRUE(in.finished());
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(skipped, 7);
    EXPECT_EQ(reading.asked, writing.asked);
}
