// The stored form of value objects: type headers, controller tags, invalid
// values, and conversion of data written for another type.

#include <cstring>
#include <map>
#include <vector>

#include "NorixLib/io/MemoryStream.h"

#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/NullSerializer.h"
#include "NorixLib/io/SimpleTextSerialization.h"
#include "NorixLib/io/XmlSerialization.h"
#include "NorixLib/io/tests/RecordingSerializer.h"
#include "NorixLib/model/dataObjects/types/ITypeDefinitionLoader.h"
#include "NorixLib/model/dataObjects/types/ITypeDefinitionSaver.h"
#include "NorixLib/model/dataObjects/types/IValueObjectConverter.h"
#include "NorixLib/model/dataObjects/types/ListTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/ObjectDefinition.h"
#include "NorixLib/model/dataObjects/values/ControllerSerialization.h"
#include "NorixLib/model/dataObjects/values/ListObject.h"
#include "TimeController.h"
#include "ValuesTestSupport.h"

using namespace Norix;
using namespace Norix::DataObjects;
using NorixTest::makeObjectType;
using NorixTest::messageOf;
using Flag = ValueObject::SerializationFlag;

namespace {

// Writes a type as its name ("" for none) and reads it back from a table.
struct NameSaver : ITypeDefinitionSaver {
    void serializeTypeDefinition(ISerializer& serializer, const SharedPtr<TypeDefinition>& type) const override {
        // A null type becomes the empty name, so the header of an invalid value has the same form
        // as that of a valid one.
        const String name = type ? type->getName() : String();
        serializer.serializeString(name.text(), name.length());
    }
};
struct NameLoader : ITypeDefinitionLoader {
    std::map<std::string, SharedPtr<TypeDefinition>> types;
    SharedPtr<TypeDefinition> deserializeTypeDefinition(IDeserializer& deserializer) override {
        String name;
        deserializer.deserializeString(name);
        const auto found = types.find(name.toStdString());
        // A name that is not in the table gives a null type and no exception; the value that asked
        // for the type decides what that means.
        return found != types.end() ? found->second : nullptr;
    }
};
struct TagSaver : IControllerSaver {
    void serializeControllerTag(ISerializer& serializer, bool controlled) const override {
        serializer.serializeBool(controlled);
    }
    void serializeController(ISerializer& serializer, const SharedPtr<IValueController>& controller) const override {
        // The text tells apart a property with a controller from one without. It carries no state
        // of the controller.
        serializer.serializeNarrowString(controller ? "controller" : "none");
    }
};
struct RefusingConverter : IValueObjectConverter {
    // The invalid value returned here is how the converter says no, and the read then reports an
    // error of its own.
    ValueObject convertObject(const ValueObject&, const SharedPtr<TypeDefinition>&) const override { return {}; }
};

class ValueSerializationTest : public NorixTest::ValuesTest {
protected:
    // Writing adds to what is already here, so a test that writes more than once calls takeData
    // first to empty it.
    Io::ArrayOutputStream written;
    // Writes `value` in binary with a name saver.
    void write(const ValueObject& value) {
        BinarySerializer serializer(written);
        NameSaver saver;
        // The context keeps a pointer to the saver, which is why the saver lives until after the
        // serialize call.
        serializer.contexts().attach<ITypeDefinitionSaver>(&saver);
        value.serialize(serializer);
    }
    // Reads the written bytes into `value` with a loader knowing `types`,
    // and the converter when given.
    void read(ValueObject& value, std::initializer_list<SharedPtr<TypeDefinition>> types,
              IValueObjectConverter* converter = nullptr, Flags<Flag> flags = {}) {
        // Each call starts a new stream at the first byte, so a test can read the same data
        // several times.
        Io::MemoryInputStream in(written.data().data(), int64_t(written.data().size()));
        BinaryDeserializer deserializer(in, int64_t(written.data().size()));
        NameLoader loader;
        for (const SharedPtr<TypeDefinition>& type : types) {
            // The table is keyed by name: of two types with the same name in `types`, the later
            // one would win.
            loader.types[type->getName().toStdString()] = type;
        }
        deserializer.contexts().attach<ITypeDefinitionLoader>(&loader);
        // Without a converter no such context is attached at all, which is different from
        // attaching one that refuses.
        if (converter != nullptr) {
            deserializer.contexts().attach<IValueObjectConverter>(converter);
        }
        value.deserialize(deserializer, flags);
    }
};

TEST_F(ValueSerializationTest, RoundTripWithTheTypeHeader) {
    ValueObject value(outer);
    writeInt(value, u"in.b", 12);
    write(value);
    // The target starts out invalid, so its type can come from nowhere but the header.
    ValueObject read_;
    read(read_, {outer});
    EXPECT_EQ(read_.getType(), outer) << "a value that is not type-bound takes the stored type";
    EXPECT_EQ(readInt(read_, u"in.b"), 12);
    EXPECT_TRUE(read_.areValuesEqual(value));
}

TEST_F(ValueSerializationTest, InvalidValues) {
    SimpleTextSerializer text;
    ValueObject().serialize(text);
    EXPECT_EQ(text.getResult().toStdString(), "null");
    // The filter sees the narrow literal it is told about; one that refuses it leaves nothing.
    SimpleTextSerializer filtered;
    filtered.propertyFilter = [](const Norix::Detail::SerializationContextList*, TypeIndex type, const char* name,
                                 void* value) {
        // The type is an array of five characters because the literal includes its terminator, and
        // the comparison covers that byte too. The name is null, as the value stands at the top
        // and is no property.
        return type == TypeIndex::of<const char[5]>() && name == nullptr &&
               std::memcmp(value, "null", 5) == 0;
    };
    ValueObject().serialize(filtered);
    EXPECT_EQ(filtered.getResult().toStdString(), "null");
    SimpleTextSerializer refused;
    refused.propertyFilter = [](const Norix::Detail::SerializationContextList*, TypeIndex, const char*, void*) {
        return false;
    };
    ValueObject().serialize(refused);
    EXPECT_EQ(refused.getResult().toStdString(), "");

    Io::ArrayOutputStream bytes;
    BinarySerializer binary(bytes);
    // The text form has the word null for an invalid value. The binary form has none and depends
    // on the type header, so it throws when no saver is attached.
    EXPECT_EQ(messageOf([&] { ValueObject().serialize(binary); }),
              "Invalid value objects cannot be serialized without the ITypeDefinitionSaver decorator.");

    NullSerializer nothing; // writes nothing, so it takes the invalid value as nothing
    EXPECT_EQ(messageOf([&] { ValueObject().serialize(nothing); }), "");

    NorixTest::RecordingSerializer recording;
    NameSaver saver;
    recording.contexts().attach<ITypeDefinitionSaver>(&saver);
    ValueObject().serialize(recording);
    EXPECT_EQ(recording.tokens.size(), 1u) << "only the header of the empty type";
    // Without a holder there is nothing to evaluate or to walk: the value
    // alone writes nothing, with its controllers only the false tag.
    NorixTest::RecordingSerializer bare;
    ValueObject().serializeValue(bare);
    EXPECT_TRUE(bare.tokens.empty());
    TagSaver tags;
    ValueObject().serializeObject(bare, tags);
    // The recorder was empty after serializeValue, so this single token comes from
    // serializeObject.
    EXPECT_EQ(bare.tokens, (NorixTest::Tokens{"bool 0"}));

    Io::MemoryInputStream none(nullptr, 0);
    BinaryDeserializer deserializer(none, 0);
    ValueObject invalid;
    EXPECT_EQ(messageOf([&] { invalid.deserialize(deserializer); }),
              "Invalid value objects cannot be deserialized without the ITypeDefinitionLoader decorator.");
    // Reading data without a header into a value without a type: there is
    // no type to make the holder of, so it is refused the same way.
    SimpleTextDeserializer one(String(u"1"));
    EXPECT_EQ(messageOf([&] { invalid.deserializeValue(one); }),
              "Invalid value objects cannot be deserialized without the ITypeDefinitionLoader decorator.");
    EXPECT_FALSE(invalid.isValid());
}

TEST_F(ValueSerializationTest, AControllerSaverWritesAFalseTagForPlainValues) {
    NorixTest::RecordingSerializer recording;
    TagSaver tags;
    recording.contexts().attach<IControllerSaver>(&tags);
    ValueObject value(inner);
    value.serialize(recording);
    // The false tag appears once, at the start, and no further controller entries follow for `a`
    // and `b`. Each property then wraps an unnamed value holding its default 0.
    EXPECT_EQ(recording.tokens, (NorixTest::Tokens{"bool 0", "enter a", "enter -", "int4 0", "exit - 0", "exit a 0",
                                                    "enter b", "enter -", "int4 0", "exit - 0", "exit b 0"}));
}

TEST_F(ValueSerializationTest, ConversionFailuresNameTheTypes) {
    const auto renamed = makeObjectType(String(u"Renamed"), {{String(u"a"), type(u"int32")}});
    // The type has the name of the target but another property, which separates a changed layout
    // from a different type: each of the two has its own message below.
    const auto sameName = makeObjectType(String(u"Inner"), {{String(u"z"), type(u"int32")}});
    RefusingConverter converter;
    struct Case {
        SharedPtr<ObjectDefinition> written;
        const char* message;
    };
    const Case cases[] = {
        {sameName, "The data of type \"Inner\" cannot be read due to a different object layout."},
        {renamed, "The data of type \"Renamed\" cannot be read into object of type \"Inner\"."},
    };
    for (const Case& c : cases) {
        (void)written.takeData();
        write(ValueObject(c.written));
        ValueObject bound(inner);
        bound.makeTypeBound();
        // A failed conversion must leave this holder in place, and not merely an equal one.
        const SharedPtr<IValueHolder> before = bound.getHolder();
        EXPECT_EQ(messageOf([&] { read(bound, {c.written}, &converter); }), c.message);
        EXPECT_EQ(bound.getHolder(), before);
        // With NoConversion the converter is not asked, and both cases end in the ordinary
        // assignment error that names the stored type and the bound one.
        EXPECT_EQ(messageOf([&] { read(bound, {c.written}, &converter, Flag::NoConversion); }),
                  "Value of type \"" + c.written->getName().toStdString() +
                      "\" cannot be assigned to value of type \"Inner\".");
    }
    (void)written.takeData();
    write(ValueObject(renamed));
    ValueObject bound(inner);
    bound.makeTypeBound();
    // The loader knows no type, so the header yields null. The message names Inner, the type the
    // value is bound to, since the stored type could not be found.
    EXPECT_EQ(messageOf([&] { read(bound, {}, &converter); }), "The data of type \"Inner\" is missing.");
}

TEST_F(ValueSerializationTest, ObjectPropertiesOfObjectTypeRoundTrip) {
    // The object type's own value operations (as list elements use them)
    // store the data without a header.
    ValueObject value(outer);
    writeInt(value, u"in.a", 3);
    Io::ArrayOutputStream bytes;
    {
        BinarySerializer serializer(bytes);
        // The operations of an object type take the address of a ValueObject as the variable to
        // work on.
        outer->serializeValue(&value, serializer);
    }
    // The target is given its type beforehand, because the data carries no header from which it
    // could be learned.
    ValueObject read_(outer);
    Io::MemoryInputStream in(bytes.data().data(), int64_t(bytes.data().size()));
    BinaryDeserializer deserializer(in, int64_t(bytes.data().size()));
    outer->deserializeValue(&read_, deserializer);
    EXPECT_EQ(readInt(read_, u"in.a"), 3);
}

TEST_F(ValueSerializationTest, AReadEntersAnExistingValueAsOneWrite) {
    ValueObject stored(outer);
    writeInt(stored, u"n", 6);
    writeInt(stored, u"in.b", 12);
    write(stored);
    // The bytes are copied out because takeData below empties the stream, and the test needs them
    // again, first cut and then whole.
    const std::vector<std::byte> whole(written.data().begin(), written.data().end());

    ValueObject target(outer);
    writeInt(target, u"n", 1);
    int told = 0;
    const CallbackLifetime observer = target.addSimpleObserver([&] { ++told; });
    const SharedPtr<IValueHolder> before = target.getHolder();
    // Cut inside the nested object: the error leaves the target untouched.
    (void)written.takeData();
    // The last two bytes are left out, so the properties before the cut have already been read
    // when the error occurs.
    written.write(whole.data(), int64_t(whole.size()) - 2);
    EXPECT_NE(messageOf([&] { read(target, {outer}); }), "");
    EXPECT_EQ(target.getHolder(), before);
    // Nothing may be reported for the part that was read before the error.
    EXPECT_EQ(told, 0);

    (void)written.takeData();
    written.write(whole.data(), int64_t(whole.size()));
    read(target, {outer});
    // `n` goes from 1 to 6 and `in.b` from 0 to 12 in this read, yet the observer is called once
    // and not once per property.
    EXPECT_EQ(told, 1) << "observers are told once for the whole read";
    EXPECT_EQ(readInt(target, u"n"), 6);
    EXPECT_EQ(readInt(target, u"in.b"), 12);
    const SharedPtr<IValueHolder> after = target.getHolder();
    // The target now equals the stored data, so neither the holder nor the count of calls may
    // change.
    read(target, {outer});
    EXPECT_EQ(told, 1) << "an equal read changes nothing";
    EXPECT_EQ(target.getHolder(), after);
}

TEST_F(ValueSerializationTest, PropertiesReadTogetherStayCopyOnWrite) {
    ValueObject stored(outer);
    writeInt(stored, u"n", 6);
    write(stored);
    ValueObject target;
    read(target, {outer});
    // This shares the holder that the read made for `n`, so the write below must give the target a
    // new one.
    const ValueObject held = target.getProperty(at(u"n"));
    int32_t seven = 7, eight = 8;
    target.loadValue({type(u"int32").get(), &seven}, at(u"n"));
    // A property of the nested object is written as well, to show that holders made in the same
    // read can be changed independently of each other.
    target.loadValue({type(u"int32").get(), &eight}, at(u"in.a"));
    EXPECT_EQ(readInt(target, u"n"), 7);
    EXPECT_EQ(readInt(target, u"in.a"), 8);
    int32_t kept = 0;
    held.storeValue({type(u"int32").get(), &kept});
    EXPECT_EQ(kept, 6) << "a held property read with others is never written in place";
}

TEST_F(ValueSerializationTest, ListsOfObjectsReadStraightIntoPlace) {
    const SharedPtr<TypeDefinition> innerList = ListTypeDefinition::makeListType(inner);
    const SharedPtr<ObjectDefinition> scene = makeObjectType(String(u"Scene"), {{String(u"items"), innerList}});
    const PropertyPath items = NorixTest::path(*scene, u"items");
    ListObject list(inner, true);
    list.resize(3);
    for (int32_t i = 0; i < 3; ++i) {
        // The elements of a list of objects are themselves ValueObjects, which is what makes the
        // cast valid. `b` becomes 10, 11 and 12, so elements in the wrong order would show.
        static_cast<ValueObject*>(list.getElement(i))->setValue(int32(10 + i), NorixTest::path(*inner, u"b"));
    }
    ValueObject stored(scene);
    // The list is handed over as a type and an address, and the value made from it is put into the
    // scene.
    stored.setValue(ValueObject(SourceVariableReference{innerList.get(), &list}), items);
    write(stored);
    const std::vector<std::byte> whole(written.data().begin(), written.data().end());

    ValueObject target;
    read(target, {scene});
    ListObject back(inner, true);
    target.storeValue({innerList.get(), &back}, items);
    // The count is asserted first; the comparison of the contents follows only if it is right.
    ASSERT_EQ(back.getCount(), 3);
    EXPECT_TRUE(back == list);

    Io::ArrayOutputStream xml;
    {
        XmlSerializer serializer(xml, String(u"value"));
        NameSaver saver;
        serializer.contexts().attach<ITypeDefinitionSaver>(&saver);
        stored.serialize(serializer);
        // The document has to be finished before its bytes are read back.
        serializer.finalize();
    }
    Io::MemoryInputStream xmlIn(xml.data().data(), int64_t(xml.data().size()));
    XmlDeserializer xmlReader(xmlIn);
    NameLoader loader;
    // Scene is the one name the loader has to know: the types of the list and its elements follow
    // from the definition of Scene and are not looked up here.
    loader.types["Scene"] = scene;
    xmlReader.contexts().attach<ITypeDefinitionLoader>(&loader);
    ValueObject fromXml;
    fromXml.deserialize(xmlReader);
    EXPECT_TRUE(fromXml.areValuesEqual(stored)) << "the XML form reads the same list";

    ValueObject untouched(scene);
    const SharedPtr<IValueHolder> before = untouched.getHolder();
    (void)written.takeData();
    // Without its last six bytes the data ends within the last element, after the earlier ones
    // have been read.
    written.write(whole.data(), int64_t(whole.size()) - 6);
    EXPECT_NE(messageOf([&] { read(untouched, {scene}); }), "");
    EXPECT_EQ(untouched.getHolder(), before) << "a list cut inside an element leaves the value as it was";
}

} // namespace

namespace {

TEST_F(ValueSerializationTest, HoldersOfALongReadOutliveTheValueTheyWereReadInto) {
    // Enough elements that the read's holders fill several shared groups.
    constexpr int32_t kCount = 300;
    const SharedPtr<TypeDefinition> innerList = ListTypeDefinition::makeListType(inner);
    const SharedPtr<ObjectDefinition> scene = makeObjectType(String(u"Scene"), {{String(u"items"), innerList}});
    const PropertyPath items = NorixTest::path(*scene, u"items");
    const PropertyPath b = NorixTest::path(*inner, u"b");
    ListObject list(inner, true);
    list.resize(kCount);
    for (int32_t i = 0; i < kCount; ++i) {
        static_cast<ValueObject*>(list.getElement(i))->setValue(int32(i), b);
    }
    ValueObject stored(scene);
    stored.setValue(ValueObject(SourceVariableReference{innerList.get(), &list}), items);
    write(stored);
    const std::vector<std::byte> whole(written.data().begin(), written.data().end());

    // These two outlive the block below, in which the value they come from and the list copied
    // from it are destroyed.
    ValueObject first, last;
    {
        ValueObject target;
        read(target, {scene});
        ListObject back(inner, true);
        target.storeValue({innerList.get(), &back}, items);
        first = *static_cast<const ValueObject*>(back.getElement(0));
        // This keeps a holder from deep inside the read, the `b` of the last element, without
        // keeping the element itself.
        last = static_cast<const ValueObject*>(back.getElement(kCount - 1))->getProperty(b);
    }
    // `last` is the sole owner by now. A count shared with the other holders of its group would be
    // higher.
    EXPECT_EQ(last.getHolder().useCount(), 1) << "a read holder is counted on its own";
    int32_t number = -1;
    last.storeValue({type(u"int32").get(), &number});
    // The elements hold their own index, so the last one must give 299.
    EXPECT_EQ(number, kCount - 1);
    // A kept element must also remain writable after the value it came from is gone.
    first.setValue(int32(-5), b);
    first.storeValue({type(u"int32").get(), &number}, b);
    EXPECT_EQ(number, -5);

    // Cut in the middle of the list: what the read made so far goes again.
    (void)written.takeData();
    // Half of the bytes cover many finished elements, so the failing read has a lot to take back.
    written.write(whole.data(), int64_t(whole.size()) / 2);
    ValueObject untouched(scene);
    EXPECT_NE(messageOf([&] { read(untouched, {scene}); }), "");
    // Comparing with a fresh scene shows that no elements from the broken read got into the value.
    EXPECT_TRUE(untouched.areValuesEqual(ValueObject(scene)));
}

TEST_F(ValueSerializationTest, ControlledObjectsWriteAControllerEntryPerProperty) {
    ValueObject value(inner);
    // Only `a` gets a controller; `b` stays plain, so the output shows both kinds of entry.
    value.setProperty(ValueObject(type(u"int32"), makeSharedPtr<NorixTest::TimeController>()),
                      NorixTest::path(*inner, u"a"));
    NorixTest::RecordingSerializer recording;
    TagSaver tags;
    recording.contexts().attach<IControllerSaver>(&tags);
    value.serialize(recording);
    // The tag is true, and from then on each level has a controller entry: none for the object
    // itself, then one for each property. `a` writes its controller and the text t in place of a
    // number, while `b` writes none followed by its value 0.
    EXPECT_EQ(recording.tokens, (NorixTest::Tokens{"bool 1", "str none", "enter a", "str controller", "str t",
                                                    "exit a 0", "enter b", "str none", "enter -", "int4 0",
                                                    "exit - 0", "exit b 0"}));
}

} // namespace
