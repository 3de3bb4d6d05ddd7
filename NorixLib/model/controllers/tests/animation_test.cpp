// Animation controllers: the value at a time (interpolation and steps),
// the key operations and their change marks, the texts of the refusals,
// reading key lists and the controller class registry.

#include <gtest/gtest.h>

#include <cstring>

#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/model/controllers/tests/BinaryBytes.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/model/controllers/AnimationContext.h"
#include "NorixLib/model/controllers/AnimationFunctions.h"
#include "NorixLib/model/controllers/ControllerRegistry.h"
#include "NorixLib/model/controllers/SimpleAnimationController.h"
#include "NorixLib/model/dataObjects/types/tests/TypesTestSupport.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "NorixLib/testing/ObjectTypeBuilder.h"

namespace {

using namespace Norix;
using namespace Norix::DataObjects;
using NorixTest::messageOf;

// The helpers turn a plain time into a ControllerContext on the stack and pass its address to the
// ValueObject calls, so a context only has to live as long as the call. A null context means that
// no time is given.
class AnimationTest : public NorixTest::TypesTest {
protected:
    // The source reference points at the parameter, which ends with the return, so the reference
    // may serve only for this one construction.
    ValueObject floatValue(float value) { return ValueObject(SourceVariableReference{type(u"flt32").get(), &value}); }
    ValueObject text(const char16_t* value) {
        const String s(value);
        return ValueObject(SourceVariableReference{type(u"string").get(), &s});
    }
    // The result starts at -1, a value that no test expects, so a store that writes nothing is
    // noticed.
    static float readFloat(const ValueObject& value, const ControllerContext* context) {
        float result = -1;
        value.storeValue({value.getType().get(), &result}, {}, context);
        return result;
    }
    static String readText(const ValueObject& value, int64_t time) {
        String result;
        const ControllerContext at = makeTimeContext(time);
        value.storeValue({value.getType().get(), &result}, {}, &at);
        return result;
    }
    // Hands back the answer of setAnimationController: true when the slot became animated, false
    // when it already was. Without a time on a plain slot the call throws instead.
    static bool animate(ValueObject& value, int64_t time) {
        bool made = false;
        const ControllerContext at = makeTimeContext(time);
        value.mutate([&](ValueSetterContext& context) { made = setAnimationController(context); }, {}, &at);
        return made;
    }
    // On an animated value this writes the key at `time` and adds it when absent; on a plain value
    // it would just replace the value.
    static void setAt(ValueObject& value, const ValueObject& key, int64_t time) {
        const ControllerContext at = makeTimeContext(time);
        value.setValue(key, {}, &at);
    }
    // The cast to a reference throws std::bad_cast when the holder is another class, so a value
    // that isn't animated fails the test at once. The reference holds only while the value keeps
    // this holder.
    static SimpleAnimationController& controllerOf(const ValueObject& value) {
        return dynamic_cast<SimpleAnimationController&>(*value.getHolder());
    }
    // The times go into a Stack of their own, so they can still be read after the keys have
    // changed.
    static Stack<int64_t> keyTimes(const ValueObject& value) {
        Stack<int64_t> times;
        value.visit([&](ValueGetterContext& context) { times = getAnimationKeyTimes(context); });
        return times;
    }
    // Keys at 0 (0.0) and 10 (1.0).
    ValueObject twoFloatKeys() {
        // The value starts with the type's default, 0.0, and making it animated turns that into
        // the key at 0. Only the second key is written explicitly.
        ValueObject value(type(u"flt32"));
        // EXPECT is needed here, since the ASSERT macros return without a value and so don't
        // compile in a function that returns one.
        EXPECT_TRUE(animate(value, 0));
        setAt(value, floatValue(1.0f), 10);
        return value;
    }
    // Counts the changes the value reports.
    struct ChangeCounter {
        // The callback captures `this`, so a counter must stay where it was made. `changes` is
        // declared before `lifetime`, so it is initialised before the observer is registered and
        // still exists while `lifetime` is destroyed. Tests create the counter after preparing the
        // value, to leave out the changes of the preparation.
        explicit ChangeCounter(ValueObject& value) : lifetime(value.addSimpleObserver([this] { ++changes; })) {}
        int changes = 0;
        CallbackLifetime lifetime;
    };
};

// Time 5 lies between the keys at 0 and 10, with the fraction (5 - 0) / (10 - 0) = 0.5, so 0.0 and
// 1.0 blend to 0.5. The times -5 and 20 take the value of the nearest key and don't extrapolate.
TEST_F(AnimationTest, FloatKeysBlendAndHoldOutsideTheirRange) {
    const ValueObject value = twoFloatKeys();
    const struct {
        int64_t time;
        float expected;
    } cases[] = {{-5, 0.0f}, {0, 0.0f}, {5, 0.5f}, {10, 1.0f}, {20, 1.0f}};
    for (const auto& c : cases) {
        const ControllerContext at = makeTimeContext(c.time);
        // Storing into a variable and getting a value object are separate methods of the
        // controller, so both are held to the same result. What getValue returns is already the
        // value at that time and is read without a context.
        EXPECT_FLOAT_EQ(readFloat(value, &at), c.expected) << c.time;
        EXPECT_FLOAT_EQ(readFloat(value.getValue({}, &at), nullptr), c.expected) << c.time;
    }
}

TEST_F(AnimationTest, StringKeysStepAtEachKey) {
    ValueObject value = text(u"first");
    ASSERT_TRUE(animate(value, 0));
    setAt(value, text(u"second"), 10);
    // Covers times before the first key as well as the whole stretch up to 9: the earlier text
    // holds until just before the next key, and the change comes exactly at 10.
    for (int64_t time = -3; time < 10; ++time) {
        EXPECT_EQ(readText(value, time), String(u"first")) << time;
    }
    EXPECT_EQ(readText(value, 10), String(u"second"));
    EXPECT_EQ(readText(value, 1000), String(u"second"));
}

TEST_F(AnimationTest, TheTimeIsNeededOnlyWithSeveralKeys) {
    ValueObject value = floatValue(3.0f);
    // The only key is at 7, yet it answers a read without a time. The second key at 8 makes the
    // choice depend on the time, and the same read is then refused.
    ASSERT_TRUE(animate(value, 7));
    EXPECT_FLOAT_EQ(readFloat(value, nullptr), 3.0f);
    setAt(value, floatValue(4.0f), 8);
    EXPECT_EQ(messageOf([&] { readFloat(value, nullptr); }), "The animation time has not been specified.");
    // A write needs the time to know which key it means, so it is refused in the same way as the
    // read.
    EXPECT_EQ(messageOf([&] { value.setValue(floatValue(1.0f)); }), "The animation time has not been specified.");
    ValueObject plain = floatValue(1.0f);
    // A plain slot can't become animated without a time either, because its current value has to
    // become a key somewhere.
    EXPECT_EQ(messageOf([&] { plain.mutate([](ValueSetterContext& c) { setAnimationController(c); }); }),
              "The animation time has not been specified.");
    // getTimeFromContext doesn't throw: its result tests false and carries the text of the
    // refusal. Negative times such as -42 are ordinary times.
    EXPECT_FALSE(getTimeFromContext(ValueObject::getDefaultControllerContext()));
    EXPECT_EQ(getTimeFromContext(ValueObject::getDefaultControllerContext()).error(),
              String(u"The animation time has not been specified."));
    EXPECT_EQ(*getTimeFromContext(makeTimeContext(-42)), -42);
}

TEST_F(AnimationTest, MakingAnimatedTwiceOrAnObjectSlot) {
    ValueObject value = twoFloatKeys();
    ChangeCounter counter(value);
    // The second call names another time, 5, but adds no key there: it returns false, reports no
    // change and leaves the two keys.
    EXPECT_FALSE(animate(value, 5));
    EXPECT_EQ(counter.changes, 0);
    EXPECT_EQ(keyTimes(value).size(), 2);

    const auto object = NorixTest::makeObjectType(String(u"Point"), {{String(u"x"), type(u"flt32")}});
    ValueObject record(object);
    // Keeping a reference to the old holder rules out that a new one is created at the same
    // address, so the comparison below proves that the refusal left the slot alone.
    const SharedPtr<IValueHolder> before = record.getHolder();
    EXPECT_EQ(messageOf([&] { animate(record, 0); }), "Unsupported type by the animation controller.");
    EXPECT_EQ(record.getHolder(), before);
    EXPECT_FALSE(record.isControlled());
}

TEST_F(AnimationTest, SettingAKeyAddsTheValueAtThatTimeOnlyWhereNoneIs) {
    ValueObject value = twoFloatKeys();
    ChangeCounter counter(value);
    const ControllerContext atKey = makeTimeContext(10);
    // There is a key at 10 already, so the call leaves it as it is and reports nothing.
    value.mutate([](ValueSetterContext& context) { setAnimationKey(context); }, {}, &atKey);
    EXPECT_EQ(counter.changes, 0);

    const ControllerContext between = makeTimeContext(5);
    // The new key takes the value the animation has at 5, the blend 0.5, so the keys become 0, 5
    // and 10 while the curve keeps its shape.
    value.mutate([](ValueSetterContext& context) { setAnimationKey(context); }, {}, &between);
    EXPECT_EQ(counter.changes, 1);
    const Stack<int64_t> times = keyTimes(value);
    ASSERT_EQ(times.size(), 3);
    EXPECT_EQ(times[1], 5);
    // Reads the key's own holder, wrapped as a plain value. Reading the animation at 5 would prove
    // nothing, as the blend of the outer keys gives 0.5 too.
    EXPECT_FLOAT_EQ(readFloat(ValueObject(value.getType(), controllerOf(value).getKeyValueAt(5)), nullptr), 0.5f);

    // Without a time, or on a plain slot: nothing.
    value.mutate([](ValueSetterContext& context) { setAnimationKey(context); });
    ValueObject plain = floatValue(2.0f);
    plain.mutate([](ValueSetterContext& context) { setAnimationKey(context); }, {}, &between);
    EXPECT_FALSE(plain.isControlled());
    EXPECT_EQ(counter.changes, 1);
}

// A key added at a new time changes the animated value even when its value
// equals the type's default, which the new key's holder starts from: the
// write must report the change, or observers and cached results would go on
// with the old value.
TEST_F(AnimationTest, AKeyAddedAtANewTimeReportsTheChange) {
    ValueObject value(type(u"flt32"));
    ASSERT_TRUE(animate(value, 0));
    const ControllerContext at10 = makeTimeContext(10), at5 = makeTimeContext(5), at7 = makeTimeContext(7);
    // Raises the first key from the default 0.0 to 1.0. With 1.0 at 10 as well, the value is 1.0
    // all the way between, so the 0.0 written at 5 is a real change.
    setAt(value, floatValue(1.0f), 0);
    setAt(value, floatValue(1.0f), 10);
    ChangeCounter counter(value);
    setAt(value, floatValue(0.0f), 5); // through setValueImpl
    EXPECT_EQ(counter.changes, 1);
    EXPECT_FLOAT_EQ(readFloat(value, &at5), 0.0f);
    const float zero = 0.0f;
    // Before this write the value at 7 is the blend of 0.0 at 5 and 1.0 at 10, (7 - 5) / (10 - 5)
    // = 0.4. The key of 0.0 changes it, although 0.0 is also the default that a new key starts
    // from.
    value.loadValue(SourceVariableReference{type(u"flt32").get(), &zero}, {}, &at7); // through loadValueImpl
    EXPECT_EQ(counter.changes, 2);
    EXPECT_EQ(keyTimes(value).size(), 4);
    // Writing the value a key already holds changes nothing.
    setAt(value, floatValue(1.0f), 10);
    EXPECT_EQ(counter.changes, 2);
    EXPECT_FLOAT_EQ(readFloat(value, &at10), 1.0f);
}

TEST_F(AnimationTest, RemovingKeys) {
    ValueObject value = twoFloatKeys();
    ChangeCounter counter(value);
    const ControllerContext noKey = makeTimeContext(3);
    // clearAnimationKey takes the time from the context, clearKeyAt takes it as an argument.
    // Neither 3 nor 4 has a key, and a removal that finds nothing must not report a change.
    value.mutate([](ValueSetterContext& context) { clearAnimationKey(context); }, {}, &noKey);
    value.mutate([](ValueSetterContext& context) {
        dynamic_cast<SimpleAnimationController&>(*context.holderSlot).clearKeyAt(context, 4);
    });
    EXPECT_EQ(counter.changes, 0);

    // A null holder removes the key; the one left holds at every time.
    value.mutate([](ValueSetterContext& context) {
        dynamic_cast<SimpleAnimationController&>(*context.holderSlot).setKeyValueAt(context, nullptr, 0);
    });
    EXPECT_EQ(counter.changes, 1);
    // One key is still an animation: the value stays controlled until the last key goes.
    EXPECT_TRUE(value.isControlled());
    EXPECT_FLOAT_EQ(readFloat(value, nullptr), 1.0f);

    // Removing the only key makes the value plain, keeping the key's value.
    const ControllerContext atKey = makeTimeContext(10);
    value.mutate([](ValueSetterContext& context) { clearAnimationKey(context); }, {}, &atKey);
    EXPECT_EQ(counter.changes, 2);
    EXPECT_FALSE(value.isControlled());
    EXPECT_FLOAT_EQ(readFloat(value, nullptr), 1.0f);
}

TEST_F(AnimationTest, ClearingTheControllerKeepsTheValueAtTheTime) {
    ValueObject value = twoFloatKeys();
    bool cleared = false;
    const ControllerContext at = makeTimeContext(5);
    // At 5 the value is the blend 0.5, which belongs to neither key. It becomes the plain value,
    // and a second call finds no controller and returns false.
    value.mutate([&](ValueSetterContext& context) { cleared = clearAnimationController(context); }, {}, &at);
    EXPECT_TRUE(cleared);
    EXPECT_FALSE(value.isControlled());
    EXPECT_FLOAT_EQ(readFloat(value, nullptr), 0.5f);
    value.mutate([&](ValueSetterContext& context) { cleared = clearAnimationController(context); }, {}, &at);
    EXPECT_FALSE(cleared);

    ValueObject reset = twoFloatKeys();
    // Unlike clearing, a reset drops the animated value altogether and leaves the type's default.
    // It needs no time, even with two keys.
    reset.resetValue();
    EXPECT_FALSE(reset.isControlled());
    EXPECT_FLOAT_EQ(readFloat(reset, nullptr), 0.0f);
}

TEST_F(AnimationTest, ACopyIsChangedWithoutTouchingTheOriginal) {
    const ValueObject original = twoFloatKeys();
    // The copy starts out sharing its data with the original. Adding a key tests that the key set
    // is separated, and overwriting the key at 0 tests the same for a key holder that both sides
    // share.
    ValueObject copy = original;
    const ControllerContext at = makeTimeContext(5);
    copy.mutate([](ValueSetterContext& context) { setAnimationKey(context); }, {}, &at);
    setAt(copy, floatValue(9.0f), 0);
    EXPECT_EQ(keyTimes(original).size(), 2);
    EXPECT_EQ(keyTimes(copy).size(), 3);
    const ControllerContext start = makeTimeContext(0);
    EXPECT_FLOAT_EQ(readFloat(original, &start), 0.0f);
    EXPECT_FLOAT_EQ(readFloat(copy, &start), 9.0f);
    EXPECT_FALSE(original.areValuesEqual(copy));
    // Equality goes by the content of the keys: a cloned controller is another object but compares
    // equal.
    EXPECT_TRUE(original.areValuesEqual(ValueObject(original.getType(), original.getHolder()->clone())));
}

TEST_F(AnimationTest, QueriesOnObjectMembers) {
    const auto object = NorixTest::makeObjectType(
        String(u"Shape"), {{String(u"size"), type(u"flt32")}, {String(u"name"), type(u"string")}});
    const auto outer = NorixTest::makeObjectType(String(u"Scene"), {{String(u"shape"), object}});
    ValueObject value(outer);
    const PropertyPath size = NorixTest::path(*outer, u"shape.size");
    const PropertyPath shape = NorixTest::path(*outer, u"shape");
    const ControllerContext at = makeTimeContext(4);
    // The path puts the controller into the slot of the inner member only; the objects around it
    // stay plain holders.
    value.mutate([](ValueSetterContext& context) { setAnimationController(context); }, size, &at);

    const auto query = [&](const PropertyPath& path, bool (*function)(ValueGetterContext&),
                           const ControllerContext* context) {
        bool result = false;
        value.visit([&](ValueGetterContext& c) { result = function(c); }, path, context);
        return result;
    };
    EXPECT_TRUE(query(size, isAnimated, nullptr));
    // isAnimated looks only at the slot it is given, while isAnimatedTransitively also finds a
    // controller further down, here even from the root, which the empty path names.
    EXPECT_FALSE(query(shape, isAnimated, nullptr));
    EXPECT_TRUE(query(shape, isAnimatedTransitively, nullptr));
    EXPECT_TRUE(query({}, isAnimatedTransitively, nullptr));
    EXPECT_TRUE(query(size, hasAnimationKey, &at));
    // Without a time the query answers false and doesn't throw; with one, only a key at exactly
    // that time counts, so 5 doesn't match the key at 4.
    EXPECT_FALSE(query(size, hasAnimationKey, nullptr));
    const ControllerContext other = makeTimeContext(5);
    EXPECT_FALSE(query(size, hasAnimationKey, &other));
    // For the whole value, isControlled is true as soon as a member inside it has a controller.
    EXPECT_TRUE(value.isControlled());
}

TEST_F(AnimationTest, PropertyAccessThroughAControllerIsRefused) {
    ValueObject value = twoFloatKeys();
    const std::string message = messageOf([&] {
        // Calls the controller's method directly with an empty callback, so the refusal has to
        // come before the callback is used.
        value.visit([](ValueGetterContext& context) { context.holderSlot->visitPropertyImpl(context, {}); });
    });
    // rfind with position 0 can match only at the start of the text, which makes this a prefix
    // test. What follows the bracket is left open.
    EXPECT_EQ(message.rfind("NORIX_STOP @ NorixLib/model/controllers/AnimationController(", 0), 0u) << message;
}

// Key lists written by hand: (time, value) pairs of flt32, the stored count
// first (-1: none stored, read to the list's end).
Stack<std::byte> keyList(std::initializer_list<std::pair<int64_t, float>> keys) {
    // The groups, their order and the widths, 8 bytes for a time and 4 for a value, must match
    // what the controller writes and reads, as the layout test compares the bytes.
    return NorixTest::binaryBytes([&](BinarySerializer& serializer) {
        serializer.enterList(nullptr, int32_t(keys.size()));
        for (const auto& [time, value] : keys) {
            serializer.enterGroup("key");
            serializer.enterGroup("time");
            serializer.serializeInt(time, 8);
            serializer.exitGroup("time", ISerializer::GroupType::Plain);
            serializer.enterGroup("value");
            serializer.serializeFloat(value, 4);
            serializer.exitGroup("value", ISerializer::GroupType::Plain);
            serializer.exitGroup("key", ISerializer::GroupType::Plain);
        }
        serializer.exitGroup(nullptr, ISerializer::GroupType::List);
    });
}

TEST_F(AnimationTest, ReadingKeyLists) {
    const auto read = [&](const Stack<std::byte>& data) {
        // deserializeImpl expects a controller without keys, so the holder is a fresh one and is
        // called directly, without a stored controller entry in front of the list.
        ValueObject value(type(u"flt32"), makeSharedPtr<SimpleAnimationController>());
        Io::MemoryInputStream stream(data.data(), data.size());
        BinaryDeserializer deserializer(stream, data.size());
        value.mutate([&](ValueSetterContext& context) { context.holderSlot->deserializeImpl(context, deserializer); });
        return value;
    };
    // The keys arrive unsorted and 10 comes twice. They end up as 0 and 10, and the key at 10
    // keeps 1.0, the first value read, not 7.0.
    const ValueObject value = read(keyList({{10, 1.0f}, {0, 0.0f}, {10, 7.0f}}));
    const Stack<int64_t> times = keyTimes(value);
    ASSERT_EQ(times.size(), 2);
    EXPECT_EQ(times[0], 0);
    EXPECT_EQ(times[1], 10);
    const ControllerContext at = makeTimeContext(10);
    EXPECT_FLOAT_EQ(readFloat(value, &at), 1.0f);

    EXPECT_EQ(messageOf([&] { read(keyList({})); }), "The animated value has no animation keys.");
    Stack<std::byte> truncated = keyList({{0, 1.0f}, {5, 2.0f}});
    // Cuts three bytes off the end, so the data stops before the list is complete. The wording of
    // the refusal is not fixed here.
    truncated.resize(truncated.size() - 3);
    EXPECT_NE(messageOf([&] { read(truncated); }), "");
}

TEST_F(AnimationTest, TheWrittenKeyListLayout) {
    const ValueObject value = twoFloatKeys();
    Io::ArrayOutputStream bytes;
    {
        // The inner scope ends the serializer before the bytes are compared, as binaryBytes does
        // for the expected data.
        BinarySerializer serializer(bytes);
        value.visit([&](ValueGetterContext& context) { context.holderSlot->serializeImpl(context, serializer); });
    }
    const Stack<std::byte> expected = keyList({{0, 0.0f}, {10, 1.0f}});
    ASSERT_EQ(int64_t(bytes.data().size()), int64_t(expected.size()));
    EXPECT_EQ(std::memcmp(bytes.data().data(), expected.data(), size_t(expected.size())), 0);
}

// Two factories that can be told apart by their result, so that a test can see which one a name is
// bound to.
SharedPtr<IValueController> makeNothing() { return nullptr; }
SharedPtr<IValueController> makeAnimation() { return makeSharedPtr<SimpleAnimationController>(); }

TEST(ControllerRegistryTest, NamesAreRegisteredOnceAndListedSorted) {
    const StringView builtIn = SimpleAnimationController::registeredClassName();
    EXPECT_EQ(String(builtIn), String(u"Pellam.SimpleAnimationController"));
    // Comparing the data pointers shows that both names are the same registered characters and not
    // just equal text.
    EXPECT_EQ(makeSharedPtr<SimpleAnimationController>()->getClassName().data(), builtIn.data());

    const StringView first = Norix::Detail::registerControllerClass(String(u"Test.B"), &makeAnimation);
    // Registering a name again returns the name already registered and keeps the first factory.
    // That is why Test.B still makes an animation controller below, where makeNothing would give
    // null.
    const StringView again = Norix::Detail::registerControllerClass(String(u"Test.B"), &makeNothing);
    EXPECT_EQ(first.data(), again.data());
    // Registered after Test.B but sorted before it, so a list in the order of registration would
    // fail the check below.
    Norix::Detail::registerControllerClass(String(u"Test.A"), &makeNothing);
    EXPECT_TRUE(dynamic_cast<SimpleAnimationController*>(makeControllerByClassName(u"Test.B").get()));

    const Stack<String> names = getControllerClassNames();
    for (int32_t i = 1; i < names.size(); ++i) {
        // Strictly less, so the list is not only sorted but also free of repeated names.
        EXPECT_LT(names[i - 1], names[i]);
    }
    int32_t seen = 0;
    for (const String& name : names) {
        // The comparisons bind before the conditional, so a name adds 1 when it equals either
        // text. As no name repeats, a total of 2 means that both are listed.
        seen += name == String(u"Test.B") || name == String(builtIn) ? 1 : 0;
    }
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(messageOf([] { makeControllerByClassName(u"Test.None"); }),
              "Unable to create property controller -- unknown class \"Test.None\".");
}

} // namespace
