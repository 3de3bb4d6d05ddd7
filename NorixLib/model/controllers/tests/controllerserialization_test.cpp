// Values written and read with their controllers: the "isControlled" and
// "controller" entries in the token stream, controllers recreated by class
// name from the tokens and from XML, and the refusal of an unknown class.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/model/controllers/tests/BinaryBytes.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/XmlSerialization.h"
#include "NorixLib/io/tests/RecordingSerializer.h"
#include "NorixLib/model/controllers/AnimationContext.h"
#include "NorixLib/model/controllers/AnimationFunctions.h"
#include "NorixLib/model/controllers/PropertyControllerSerialization.h"
#include "NorixLib/model/controllers/SimpleAnimationController.h"
#include "NorixLib/model/dataObjects/types/tests/TypesTestSupport.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "NorixLib/testing/ObjectTypeBuilder.h"

namespace {

using namespace Norix;
using namespace Norix::DataObjects;
using NorixTest::messageOf;
using NorixTest::Tokens;

// Fixture whose helpers work in pairs. animate builds a value with two keys and readAt samples it
// at a time; write records a value's tokens with a controller saver attached, and read replays
// such tokens with a loader attached.
class ControllerSerializationTest : public NorixTest::TypesTest {
protected:
    ValueObject floatValue(float value) { return ValueObject(SourceVariableReference{type(u"flt32").get(), &value}); }
    // Keys at 0 (1.0) and 10 (2.0) on the value or on its property at `path`.
    void animate(ValueObject& value, const PropertyPath& path = {}) {
        const ControllerContext start = makeTimeContext(0), end = makeTimeContext(10);
        // The plain value goes in before the controller does: setAnimationController at time 0
        // then turns this 1.0 into the first key.
        value.setValue(floatValue(1.0f), path);
        value.mutate([](ValueSetterContext& context) { setAnimationController(context); }, path, &start);
        // Setting with the time-10 context adds a second key and leaves the one at 0 alone.
        value.setValue(floatValue(2.0f), path, &end);
    }
    static float readAt(const ValueObject& value, int64_t time, const PropertyPath& path = {}) {
        // Starts at a number that no test expects, so a storeValue that wrote nothing would fail
        // the comparison.
        float result = -1;
        const ControllerContext at = makeTimeContext(time);
        value.storeValue({TypeDatabase::lookupTypeDefinition(String(u"flt32")).get(), &result}, path, &at);
        return result;
    }
    static Tokens write(const ValueObject& value) {
        NorixTest::RecordingSerializer serializer;
        PropertyControllerSaver saver;
        // The saver goes in by address and must be in the contexts before serialize runs.
        serializer.contexts().attach<IControllerSaver>(&saver);
        value.serialize(serializer);
        return serializer.tokens;
    }
    static void read(ValueObject& value, Tokens tokens) {
        NorixTest::ReplayingDeserializer deserializer(std::move(tokens));
        PropertyControllerLoader loader;
        deserializer.contexts().attach<IControllerLoader>(&loader);
        value.deserialize(deserializer);
        // Catches a read that stops early although the value looks right. When deserialize throws,
        // this check is not reached.
        EXPECT_TRUE(deserializer.finished());
    }
};

// Token lists: a value is one unnamed element, a named entry a group.
struct TokenList {
    Tokens tokens;
    // Appends in call order and returns the list itself, so a chain of calls reads in the order of
    // the stream.
    TokenList& add(std::initializer_list<std::string> items) {
        tokens.insert(tokens.end(), items.begin(), items.end());
        return *this;
    }
    TokenList& flag(bool on) { return add({"enter isControlled", on ? "bool 1" : "bool 0", "exit isControlled 0"}); }
    // The dash stands for an element without a name. Plain groups end in 0, while the list in
    // keys() ends in 1.
    TokenList& value(const std::string& token) { return add({"enter -", token, "exit - 0"}); }
    // Wraps one unnamed element in a named group: named("x", t) gives "enter x", "enter -", t,
    // "exit - 0", "exit x 0".
    TokenList& named(const std::string& name, const std::string& token) {
        add({"enter " + name});
        value(token);
        return add({"exit " + name + " 0"});
    }
    // A float key list with keys at 0 (1.0) and 10 (2.0).
    TokenList& keys() {
        // The count must match the number of pairs in the loop below.
        add({"list - 2"});
        for (const auto& [time, number] : {std::pair{"0", "1.000000"}, std::pair{"10", "2.000000"}}) {
            add({"enter key", "enter time", std::string("int8 ") + time, "exit time 0", "enter value"});
            // A key's value has a controller entry of its own ahead of its number, because a key
            // can itself hold an animated value. The isControlled flag is not repeated here.
            named("controller", "str ").value(std::string("float4 ") + number).add({"exit value 0", "exit key 0"});
        }
        return add({"exit - 1"});
    }
};

// Without a controller the tokens hold a false flag and no controller entry at all; the XML form
// leaves out the flag too.
TEST_F(ControllerSerializationTest, APlainValueWritesOnlyItsFlag) {
    EXPECT_EQ(write(floatValue(3.0f)), TokenList().flag(false).value("float4 3.000000").tokens);

    Io::ArrayOutputStream bytes;
    {
        XmlSerializer serializer(bytes, String(u"root"));
        PropertyControllerSaver saver;
        serializer.contexts().attach<IControllerSaver>(&saver);
        serializer.enterGroup("v");
        floatValue(3.0f).serialize(serializer);
        serializer.exitGroup("v", ISerializer::GroupType::Plain);
        // The serializer is finalized and its scope closed before the bytes are examined.
        serializer.finalize();
    }
    const std::string xml(reinterpret_cast<const char*>(bytes.data().data()), bytes.data().size());
    EXPECT_EQ(xml.find("controller"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("isControlled"), std::string::npos) << xml;
}

// Animates only b of three floats, then takes the value through tokens, binary and XML, each time
// into a fresh object, so the controller can only come from the data read.
TEST_F(ControllerSerializationTest, AnAnimatedMemberInsideAnObject) {
    const auto triple = NorixTest::makeObjectType(String(u"Triple"), {{String(u"a"), type(u"flt32")},
                                                                      {String(u"b"), type(u"flt32")},
                                                                      {String(u"c"), type(u"flt32")}});
    ValueObject value(triple);
    const PropertyPath b = NorixTest::path(*triple, u"b");
    animate(value, b);

    TokenList expected;
    // One true flag covers the whole object. After it the object and each member write a
    // controller entry, the unanimated ones included, and each entry comes before the data it
    // applies to.
    expected.flag(true).named("controller", "str ");
    expected.add({"enter a"}).named("controller", "str ").value("float4 0.000000").add({"exit a 0"});
    expected.add({"enter b"}).named("controller", "str Pellam.SimpleAnimationController").keys().add({"exit b 0"});
    expected.add({"enter c"}).named("controller", "str ").value("float4 0.000000").add({"exit c 0"});
    const Tokens written = write(value);
    EXPECT_EQ(written, expected.tokens);

    ValueObject back(triple);
    read(back, written);
    EXPECT_TRUE(back.isControlled());
    // Time 5 lies halfway between the keys: 1.0 + (2.0 - 1.0) * 5 / 10 = 1.5. A plain copy of
    // either key would not give this.
    EXPECT_FLOAT_EQ(readAt(back, 5, b), 1.5f);
    EXPECT_TRUE(back.areValuesEqual(value));

    // The binary form reads back the same way.
    Io::ArrayOutputStream bytes;
    {
        BinarySerializer serializer(bytes);
        serializer.contexts().addContext(makeSharedPtr<PropertyControllerSaver>());
        value.serialize(serializer);
    }
    Io::MemoryInputStream input(bytes.data().data(), int64_t(bytes.data().size()));
    BinaryDeserializer deserializer(input, int64_t(bytes.data().size()));
    deserializer.contexts().addContext(makeSharedPtr<PropertyControllerLoader>());
    ValueObject fromBinary(triple);
    fromBinary.deserialize(deserializer);
    EXPECT_TRUE(fromBinary.areValuesEqual(value));

    // XML has no flag and the object's own element no attribute: only the
    // member's element says it is animated.
    Io::ArrayOutputStream xmlBytes;
    {
        XmlSerializer serializer(xmlBytes, String(u"root"));
        serializer.contexts().addContext(makeSharedPtr<PropertyControllerSaver>());
        value.serialize(serializer);
        serializer.finalize();
    }
    const std::string xml(reinterpret_cast<const char*>(xmlBytes.data().data()), xmlBytes.data().size());
    EXPECT_NE(xml.find("<b controller=\"Pellam.SimpleAnimationController\">"), std::string::npos) << xml;
    Io::MemoryInputStream xmlInput(xmlBytes.data().data(), int64_t(xmlBytes.data().size()));
    XmlDeserializer xmlDeserializer(xmlInput);
    xmlDeserializer.contexts().addContext(makeSharedPtr<PropertyControllerLoader>());
    ValueObject fromXml(triple);
    fromXml.deserialize(xmlDeserializer);
    EXPECT_TRUE(fromXml.isControlled());
    EXPECT_FLOAT_EQ(readAt(fromXml, 5, b), 1.5f);
    EXPECT_TRUE(fromXml.areValuesEqual(value));

    // The same up to the class name, which no class is registered under;
    // reading stops there and leaves the member's group.
    Tokens unknown = written;
    const auto name = std::find(unknown.begin(), unknown.end(), "str Pellam.SimpleAnimationController");
    // Must stop the test on failure, since the next statement writes through the iterator.
    ASSERT_NE(name, unknown.end());
    *name = "str Test.Unregistered";
    // Keeps the class name and the two exits after it, "exit - 0" and "exit controller 0", and
    // drops everything from the key list on. The "exit b 0" added next is the group left while the
    // exception unwinds.
    unknown.erase(name + 3, unknown.end());
    unknown.push_back("exit b 0");
    ValueObject untouched(triple);
    EXPECT_EQ(messageOf([&] { read(untouched, unknown); }),
              "Unable to create property controller -- unknown class \"Test.Unregistered\".");
    // The flag in the tokens was true, yet the failed read must leave the target without a
    // controller.
    EXPECT_FALSE(untouched.isControlled());
}

TEST_F(ControllerSerializationTest, AFilterThatSkipsTheFlagReadsPlainData) {
    // The stream holds no flag entry at all, so a reader that asked for one despite the filter
    // would not find its tokens.
    NorixTest::ReplayingDeserializer deserializer(TokenList().value("float4 4.000000").tokens);
    deserializer.propertyFilter = [](const Norix::Detail::SerializationContextList*, TypeIndex, const char* name, void*) {
        // Unnamed elements arrive with a null name, which must be tested first because std::string
        // cannot be built from null.
        return name == nullptr || std::string(name) != "isControlled";
    };
    PropertyControllerLoader loader;
    deserializer.contexts().attach<IControllerLoader>(&loader);
    ValueObject value = floatValue(0.0f);
    value.deserialize(deserializer);
    EXPECT_FALSE(value.isControlled());
    EXPECT_FLOAT_EQ(readAt(value, 0), 4.0f);
}

// Key values that name a controller again and again, as hostile data may:
// `depth` animations one inside the other's only key, a float at the bottom.
Stack<std::byte> nestedAnimations(int depth) {
    return NorixTest::binaryBytes([&](BinarySerializer& serializer) {
        SerializationVisitor visitor(serializer);
        bool controlled = true;
        // Written once for the outermost value; the levels below it carry only controller entries.
        visitor.namedValue("isControlled", controlled);
        // Each pass leaves its list, key and value groups open, so the next level lands inside
        // them. Loops instead of recursion let the depth grow without using up the stack here.
        for (int level = 0; level < depth; ++level) {
            String name(u"Pellam.SimpleAnimationController");
            visitor.namedValue("controller", name);
            serializer.enterList(nullptr, 1);
            serializer.enterGroup("key");
            int32_t time = 0;
            serializer.enterGroup("time");
            // Eight bytes wide, like the "int8" time tokens above.
            serializer.serializeInt(time, 8);
            serializer.exitGroup("time", ISerializer::GroupType::Plain);
            serializer.enterGroup("value");
        }
        String none;
        // The innermost value names no controller, which ends the nesting before the float.
        visitor.namedValue("controller", none);
        serializer.enterGroup(nullptr);
        serializer.serializeFloat(1.0, 4);
        serializer.exitGroup(nullptr, ISerializer::GroupType::Plain);
        // Closes the groups innermost first: value, key, then list. A depth of 2 gives six exits.
        for (int level = 0; level < depth; ++level) {
            serializer.exitGroup("value", ISerializer::GroupType::Plain);
            serializer.exitGroup("key", ISerializer::GroupType::Plain);
            serializer.exitGroup(nullptr, ISerializer::GroupType::List);
        }
    });
}

TEST_F(ControllerSerializationTest, ControllersNestedInKeysAreBounded) {
    const auto read = [&](int depth) {
        const Stack<std::byte> data = nestedAnimations(depth);
        Io::MemoryInputStream input(data.data(), data.size());
        BinaryDeserializer deserializer(input, data.size());
        deserializer.contexts().addContext(makeSharedPtr<PropertyControllerLoader>());
        ValueObject value = floatValue(0.0f);
        value.deserialize(deserializer);
        return value;
    };
    // Each level has its only key at time 0, so the read passes through three controllers to the
    // 1.0 at the bottom; the value started as 0.0.
    EXPECT_FLOAT_EQ(readAt(read(3), 0), 1.0f);
    // 64 levels read; one more is refused, and so is a depth that would
    // otherwise run the reading thread out of stack.
    EXPECT_EQ(messageOf([&] { read(64); }), "");
    // Together with the 64 levels above, this pins the limit exactly.
    EXPECT_EQ(messageOf([&] { read(65); }), "The animated value is nested too deeply.");
    EXPECT_EQ(messageOf([&] { read(200000); }), "The animated value is nested too deeply.");
}

TEST_F(ControllerSerializationTest, XmlCarriesTheClassAsAnAttribute) {
    ValueObject value = floatValue(0.0f);
    animate(value);
    Io::ArrayOutputStream bytes;
    {
        XmlSerializer serializer(bytes, String(u"root"));
        serializer.contexts().addContext(makeSharedPtr<PropertyControllerSaver>());
        // Gives the value an element of its own, which can then carry the controller attribute.
        serializer.enterGroup("v");
        value.serialize(serializer);
        serializer.exitGroup("v", ISerializer::GroupType::Plain);
        serializer.finalize();
    }
    const std::string xml(reinterpret_cast<const char*>(bytes.data().data()), bytes.data().size());
    EXPECT_NE(xml.find("<v controller=\"Pellam.SimpleAnimationController\">"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("isControlled"), std::string::npos) << xml;
    const size_t first = xml.find("controller=");
    // Searching from one past the first hit proves there is a single attribute: the keys' plain
    // values get none.
    EXPECT_EQ(xml.find("controller=", first + 1), std::string::npos) << xml;

    Io::MemoryInputStream input(bytes.data().data(), int64_t(bytes.data().size()));
    XmlDeserializer deserializer(input);
    deserializer.contexts().addContext(makeSharedPtr<PropertyControllerLoader>());
    ValueObject back = floatValue(0.0f);
    // The reader has to enter and leave the same group that the writer put around the value.
    deserializer.enterGroup("v");
    back.deserialize(deserializer);
    deserializer.exitGroup("v", IDeserializer::GroupType::Plain);
    EXPECT_TRUE(back.isControlled());
    EXPECT_FLOAT_EQ(readAt(back, 5), 1.5f);
    // The last key is returned exactly at its own time, where the check at 5 needs interpolation.
    EXPECT_FLOAT_EQ(readAt(back, 10), 2.0f);
}

} // namespace
