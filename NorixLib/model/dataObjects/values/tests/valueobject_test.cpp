// Value objects and their holders: copy-on-write sharing, commit and
// rollback, get and set by path, observers, assignment and slicing,
// snapshots and the dependency records of evaluations.

#include <functional>
#include <stdexcept>
#include <vector>

#include "NorixLib/base/StopException.h"

#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/model/dataObjects/types/ObjectDefinition.h"
#include "NorixLib/model/dataObjects/values/EvaluationNetwork.h"
#include "NorixLib/model/dataObjects/values/ObjectValueHolder.h"
#include "NorixLib/model/dataObjects/values/SharedView.h"
#include "NorixLib/model/dataObjects/values/SimpleValueHolder.h"
#include "TimeController.h"
#include "ValuesTestSupport.h"

using namespace Norix;
using namespace Norix::DataObjects;
using NorixTest::makeObjectType;
using NorixTest::messageOf;
// The tests own tokens as computed values do.
struct Network : Norix::EvaluationNetwork {
    using EvaluationNetwork::acquireToken, EvaluationNetwork::releaseToken, EvaluationNetwork::pushActiveToken,
        EvaluationNetwork::popActiveToken;
};

namespace {

class ValueObjectTest : public NorixTest::ValuesTest {};

TEST_F(ValueObjectTest, WritesCopyTheHolderOnlyWhenShared) {
    ValueObject a(outer);
    ValueObject b = a;
    // Copying a value object copies the reference to the holder, not the data; the first write to
    // either side separates them.
    EXPECT_TRUE(a.areObjectsSame(b));
    writeInt(a, u"in.a", 5);
    EXPECT_EQ(readInt(a, u"in.a"), 5);
    EXPECT_EQ(readInt(b, u"in.a"), 0) << "the copy keeps its data";
    EXPECT_FALSE(a.areObjectsSame(b));

    // A raw pointer is kept on purpose: a second value object or shared pointer here would make
    // the holder shared and force the next write to clone it.
    const IValueHolder* before = a.getHolder().get();
    writeInt(a, u"n", 3);
    EXPECT_EQ(a.getHolder().get(), before) << "an unshared holder is written in place";

    // An equal write keeps the holder, even when it had to be cloned first.
    ValueObject c = a;
    // `in.a` has held 5 since the first write, so this assigns what is already there. The test
    // would fail if the write left `c` with a clone of its own.
    writeInt(c, u"in.a", 5);
    EXPECT_TRUE(c.areObjectsSame(a));
    EXPECT_TRUE(a.areValuesEqual(c));
}

TEST_F(ValueObjectTest, SetValueSharesTheSourceHolder) {
    ValueObject value(outer);
    const ValueObject seven = int32(7);
    value.setValue(seven, at(u"n"));
    // The comparison is by holder address: the property refers to the very holder of `seven`. For
    // a plain value getProperty and getValue give the same holder.
    EXPECT_EQ(value.getProperty(at(u"n")).getHolder(), seven.getHolder());
    EXPECT_EQ(value.getValue(at(u"n")).getHolder(), seven.getHolder());
    EXPECT_EQ(readInt(value, u"n"), 7);

    // There is no numeric conversion on assignment: an int32 is refused by a flt32 property, and
    // the message names the source type first and the target type second.
    EXPECT_EQ(messageOf([&] { value.setValue(int32(1), at(u"f")); }),
              "Value of type \"int32\" cannot be assigned to value of type \"flt32\".");
    EXPECT_EQ(messageOf([&] { value.setProperty(int32(1), at(u"in")); }),
              "Value of type \"int32\" cannot be assigned to value of type \"Inner\".");
    // Both refused writes must leave the earlier content of the object in place.
    EXPECT_EQ(readInt(value, u"n"), 7);
}

// A 32-bit type whose loading fails and that counts its destroyed values.
class RefusingLoadType final : public TrivialTypeDefinition {
public:
    explicit RefusingLoadType(int& destroyed)
        : TrivialTypeDefinition(String(u"refusing"), 4, 4, makeAutoPtr<TypeOperators<int32_t>>(), nullptr),
          m_destroyed(destroyed) {}
    // Fails without touching the memory it is given, so what happens to the value afterwards is
    // entirely up to the holder that asked for the load.
    bool loadValue(void*, const SourceVariableReference&) const override { throw Exception(u"refused"); }
    // Counts instead of destroying, as an int32 needs no destruction. It may change the counter
    // although it is const, because the member is a reference and constness does not reach what it
    // refers to.
    void destructValue(void*) const noexcept override { ++m_destroyed; }

private:
    int& m_destroyed;
};

TEST_F(ValueObjectTest, AHolderWhoseLoadFailsDestroysItsValueOnce) {
    int destroyed = 0;
    const auto type = makeSharedPtr<RefusingLoadType>(destroyed);
    const int32_t source = 1;
    // The constructor throws, so no holder object ever comes to exist and the counter shows how
    // its value was cleaned up: 0 would mean it was dropped without destruction, 2 that it was
    // destroyed twice.
    EXPECT_EQ(messageOf([&] { SimpleValueHolder holder(SourceVariableReference{type.get(), &source}); }), "refused");
    EXPECT_EQ(destroyed, 1);
}

TEST_F(ValueObjectTest, AnInvalidValueRunsNoScopeOverTheHolderItLacks) {
    ValueObject invalid;
    // Reads of an invalid value answer with another invalid value instead of throwing, and visit
    // does not call back at all.
    EXPECT_FALSE(invalid.getValue().isValid());
    EXPECT_FALSE(invalid.getProperty({}).isValid());
    bool visited = false;
    invalid.visit([&](ValueGetterContext&) { visited = true; });
    EXPECT_FALSE(visited);
    int32_t target = 4;
    // Storing into a variable does throw, since the int32 variable needs a value. The target must
    // still hold 4 afterwards.
    EXPECT_EQ(messageOf([&] { invalid.storeValue({type(u"int32").get(), &target}); }),
              "Value of type (null) cannot be assigned to value of type \"int32\".");
    EXPECT_EQ(target, 4);
    const int32_t one = 1;
    // All three kinds of write must fail with the same text. The message gives (null) for the
    // source even where an int32 is passed in, so it does not depend on the argument.
    for (const auto& write : std::vector<std::function<void()>>{
             [&] { invalid.setValue(int32(1)); }, [&] { invalid.resetValue(); },
             [&] { invalid.loadValue({type(u"int32").get(), &one}); }}) {
        EXPECT_EQ(messageOf(write), "Value of type (null) cannot be assigned to value of type (null).");
    }
    EXPECT_FALSE(invalid.isValid());
}

TEST_F(ValueObjectTest, AForeignPathIsRefusedBeforeItIndexes) {
    // `w` is the fourth property here, while `Inner` has just `a` and `b`. A path used as a bare
    // index would reach past the end of the Inner object.
    const auto other = makeObjectType(String(u"Other"), {{String(u"x"), type(u"int32")}, {String(u"y"), type(u"int32")},
                                                         {String(u"z"), type(u"int32")}, {String(u"w"), type(u"int32")}});
    ValueObject value(inner);
    const PropertyPath foreign = NorixTest::path(*other, u"w");
    // Writing through the foreign path throws, whereas hasProperty below answers the same mismatch
    // with false.
    EXPECT_EQ(messageOf([&] { value.setValue(int32(1), foreign); }),
              "The property path does not belong to the type \"Inner\".");
    EXPECT_FALSE(value.hasProperty(foreign));
    EXPECT_TRUE(value.hasProperty(NorixTest::path(*inner, u"b")));
}

TEST_F(ValueObjectTest, ResetInstallsDefaults) {
    // The definition is kept so that the reset property can be compared with the default holder it
    // provides.
    const SharedPtr<PropertyDefinition> n = outer->getLayout().lookupProperty(u"n");
    ValueObject value(outer);
    writeInt(value, u"n", 4);
    value.resetValue(at(u"n"));
    // The reset puts in the definition's own default holder by reference, not a copy with an equal
    // value.
    EXPECT_EQ(value.getProperty(at(u"n")).getHolder(), n->getDefaultValue());

    ValueObject fresh(outer);
    const SharedPtr<IValueHolder> holder = fresh.getHolder();
    // A fresh object already equals the default, so its holder stays. Compare the property reset
    // above, where `n` was 4 and the holder had to be exchanged.
    fresh.resetValue();
    EXPECT_EQ(fresh.getHolder(), holder) << "the default is installed only when the value differs";
}

TEST_F(ValueObjectTest, ValueObserversSeeTwoHolders) {
    ValueObject value(type(u"int32"));
    int simpleCalls = 0;
    SharedPtr<IValueHolder> previous, next;
    CallbackLifetime simple = value.addSimpleObserver([&] { ++simpleCalls; });
    CallbackLifetime observer = value.addValueObserver(
        [&](const ValueObject&, const SharedPtr<IValueHolder>& was, const SharedPtr<IValueHolder>& now) {
            previous = was;
            next = now;
        });
    const int32_t five = 5;
    // The value is the sole owner of its holder, yet the old holder must survive this write,
    // because the value observer is given both the old and the new one.
    value.loadValue({type(u"int32").get(), &five});
    EXPECT_EQ(simpleCalls, 1);
    // This stops the test before the dereference below if the observer was never called.
    ASSERT_TRUE(previous);
    EXPECT_NE(previous, next);
    // The old holder still reads 0. Had the 5 been written in place, both pointers would be equal
    // and the previous content lost.
    EXPECT_EQ(*static_cast<const int32_t*>(static_cast<const SimpleValueHolder&>(*previous).getData()), 0);

    value.loadValue({type(u"int32").get(), &five});
    EXPECT_EQ(simpleCalls, 1) << "an equal write notifies nobody";

    // A value observer is registered for holders of one type, so even becoming invalid counts as a
    // forbidden type change. The refusal leaves the value valid.
    EXPECT_EQ(messageOf([&] { value.assignObject(ValueObject(), ValueObject::Slicing::Disallow); }),
              "The type of the value object cannot be changed if it uses value observers.");
    EXPECT_TRUE(value.isValid());
}

TEST_F(ValueObjectTest, AThrowingObserverRollsTheWriteBack) {
    ValueObject value(type(u"int32"));
    int later = 0;
    // This observer throws on being told, which must undo the write but not keep the later
    // observers from being told.
    CallbackLifetime first = value.addSimpleObserver([] { throw std::runtime_error("first"); });
    CallbackLifetime second = value.addSimpleObserver([&] { ++later; });
    // An observer that ends its own registration is safe.
    CallbackLifetime self;
    // The variable is declared before it is assigned because the callback captures it by reference
    // and releases the registration through it while it is running.
    self = value.addSimpleObserver([&] { self.release(); });
    // The exception of the observer comes out of setValue once the others have run: `later` is 1,
    // and `self` has released itself.
    EXPECT_EQ(messageOf([&] { value.setValue(int32(9)); }), "first");
    EXPECT_EQ(later, 1);
    // Starting at -1 tells a store that did nothing from one that wrote the restored 0.
    int32_t stored = -1;
    value.storeValue({type(u"int32").get(), &stored});
    EXPECT_EQ(stored, 0);
    EXPECT_TRUE(self.isEmpty());
}

TEST_F(ValueObjectTest, SimpleObserversAllowATypeChange) {
    ValueObject value(type(u"int32"));
    int calls = 0;
    CallbackLifetime simple = value.addSimpleObserver([&] { ++calls; });
    // The same kind of assignment is refused when a value observer is present; a simple observer
    // receives no holders, so int32 may become flt32 and it is told once.
    value.assignObject(ValueObject(type(u"flt32")), ValueObject::Slicing::Disallow);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(value.getTypeName(), StringView(u"flt32"));
}

TEST_F(ValueObjectTest, TypeBoundValuesSliceOnlyWhenAllowed) {
    // `inner` is passed as the base, so a Derived object has the properties of Inner followed by
    // `extra`.
    const auto derived = makeObjectType(String(u"Derived"), {{String(u"extra"), type(u"int32")}}, inner);
    ValueObject source(derived);
    // The path is made from `derived`, although `a` comes from the base; below, the same property
    // is read from `bound` with a path made from `inner`.
    source.setValue(int32(4), NorixTest::path(*derived, u"a"));
    ValueObject bound(inner);
    bound.makeTypeBound();
    // Slicing copies the Inner part, here `a` = 4, and drops `extra`. A type-bound value keeps its
    // type whatever is assigned.
    bound.assignObject(source, ValueObject::Slicing::Allow);
    EXPECT_EQ(bound.getType(), inner);
    int32_t a = -1;
    bound.storeValue({type(u"int32").get(), &a}, NorixTest::path(*inner, u"a"));
    EXPECT_EQ(a, 4);

    EXPECT_EQ(messageOf([&] { bound.assignObject(source, ValueObject::Slicing::Disallow); }),
              "Value of type \"Derived\" cannot be assigned to value of type \"Inner\".");
    // Permission to slice covers derived types alone. Outer does not derive from Inner, so it is
    // refused even with Allow, and so is the invalid value below.
    EXPECT_EQ(messageOf([&] { bound.assignObject(ValueObject(outer), ValueObject::Slicing::Allow); }),
              "Value of type \"Outer\" cannot be assigned to value of type \"Inner\".");
    EXPECT_EQ(messageOf([&] { bound.assignObject(ValueObject(), ValueObject::Slicing::Allow); }),
              "Value of type (null) cannot be assigned to value of type \"Inner\".");
}

TEST_F(ValueObjectTest, Equality) {
    // The twin repeats the name and the properties of `inner` but is a separate definition. Values
    // of the two are unequal, so types are compared by identity and not by name or layout.
    const auto twin = makeObjectType(String(u"Inner"), {{String(u"a"), type(u"int32")}, {String(u"b"), type(u"int32")}});
    EXPECT_TRUE(ValueObject().areValuesEqual(ValueObject()));
    EXPECT_FALSE(ValueObject().areValuesEqual(ValueObject(inner)));
    EXPECT_FALSE(ValueObject(inner).areValuesEqual(ValueObject(twin)));
    EXPECT_TRUE(ValueObject(inner).areValuesEqual(ValueObject(inner)));
    const auto empty = makeObjectType(String(u"Empty"), {});
    // An object type without properties has nothing to compare, and two such values count as
    // equal.
    EXPECT_TRUE(ValueObject(empty).areValuesEqual(ValueObject(empty)));
}

TEST_F(ValueObjectTest, SnapshotsNeverChangeTheValue) {
    ValueObject value(outer);
    writeInt(value, u"in.b", 2);
    ValueObject::Snapshot snapshot = value.takeSnapshot();
    // A snapshot is a pair of type and holder, so one for a property can be put together by hand.
    const ValueObject::Snapshot three{type(u"int32"), int32(3).getHolder()};
    snapshot.setPropertySnapshot(three, at(u"in.b"));
    // The snapshot shares its holders with the value, so changing it has to copy the path down to
    // `in.b` first. The value keeps 2 while the snapshot has 3.
    EXPECT_EQ(readInt(value, u"in.b"), 2);
    // The same holder comes back, which shows that the snapshot took it by reference.
    EXPECT_EQ(snapshot.getPropertySnapshot(at(u"in.b")).holder, three.holder);
    EXPECT_EQ(messageOf([&] { snapshot.setPropertySnapshot(three, at(u"f")); }),
              "Value of type \"int32\" cannot be assigned to value of type \"flt32\".");

    // Restoring is the step that carries the edited snapshot into the value.
    value.restoreSnapshot(snapshot);
    EXPECT_EQ(readInt(value, u"in.b"), 3);
}

TEST_F(ValueObjectTest, MutateWithoutAReportedChangeIsUndone) {
    ValueObject value(outer);
    const SharedPtr<IValueHolder> n = value.getProperty(at(u"n")).getHolder();
    // Assigning the slot directly changes the holder without telling the context. mutate treats
    // that as no change and puts the old holder back.
    value.mutate([&](ValueSetterContext& context) { context.holderSlot = int32(8).getHolder(); }, at(u"n"));
    EXPECT_EQ(value.getProperty(at(u"n")).getHolder(), n);
    // replaceHolder makes the same exchange and reports it, so this time the 8 stays.
    value.mutate([&](ValueSetterContext& context) { context.replaceHolder(int32(8).getHolder()); }, at(u"n"));
    EXPECT_EQ(readInt(value, u"n"), 8);
}

TEST_F(ValueObjectTest, AFailedReadLeavesTheValueAsItWas) {
    ValueObject written(outer);
    writeInt(written, u"n", 6);
    Io::ArrayOutputStream bytes;
    {
        // The braces end the serializer before its bytes are read.
        BinarySerializer serializer(bytes);
        written.serializeValue(serializer);
    }
    ValueObject read(outer);
    const SharedPtr<IValueHolder> before = read.getHolder();
    {
        Io::MemoryInputStream all(bytes.data().data(), int64_t(bytes.data().size()));
        BinaryDeserializer deserializer(all, int64_t(bytes.data().size()));
        read.deserializeValue(deserializer);
    }
    EXPECT_EQ(readInt(read, u"n"), 6);
    EXPECT_TRUE(read.areValuesEqual(written));

    ValueObject damaged(outer);
    const SharedPtr<IValueHolder> kept = damaged.getHolder();
    // Only the first five bytes are offered, so the read runs out of data part of the way through.
    Io::MemoryInputStream cut(bytes.data().data(), 5);
    BinaryDeserializer deserializer(cut, 5);
    // Any error will do here; what matters is that the holder afterwards is the very one from
    // before the read.
    EXPECT_NE(messageOf([&] { damaged.deserializeValue(deserializer); }), "");
    EXPECT_EQ(damaged.getHolder(), kept);
}

// Runs `read` as the evaluation of a token, as the entity model's computed
// values do; the token is held afterwards.
template <class Read>
void evaluate(Network::Token& token, Read&& read) {
    // The token is acquired before it becomes the active one, and what `read` touches is recorded
    // between the push and the pop. Because nothing releases the token here, a caller can look at
    // its id to see whether a later write released it.
    Network::acquireToken(token, Network::TokenAcquireReason::Evaluation);
    Network::pushActiveToken(token);
    read();
    Network::popActiveToken(token);
}

TEST_F(ValueObjectTest, DependenciesAreReleasedByRelatedChanges) {
    struct Case {
        const char16_t* read;
        const char16_t* written;
        bool released;
    };
    // A write releases the token when the path read and the path written are equal or one contains
    // the other. Siblings such as `in.a` and `in.b` are independent. An empty read path stands for
    // the whole value.
    const Case cases[] = {
        {u"in.a", u"in.a", true}, {u"in.a", u"in", true},  {u"in", u"in.a", true},
        {u"in.a", u"in.b", false}, {u"in.a", u"n", false}, {u"", u"n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.read).toStdString() + " / " + String(c.written).toStdString());
        ValueObject value(outer);
        Network::Token token;
        evaluate(token, [&] {
            if (*c.read != 0) {
                (void)value.getValue(at(c.read));
            } else {
                value.markAsDependency();
            }
        });
        // A non-zero id means the token is held; this has to be true before the write, or the
        // check for a release below would prove nothing.
        ASSERT_NE(token.id.load(), 0u);
        // `in` is an object, so writing it takes a whole Inner value. Its `b` is set to 1 to make
        // it differ from the default, as an equal write would change nothing. Since `a` stays 0,
        // the case that read `in.a` also shows that the release goes by path and not by a
        // comparison of the property read.
        if (String(c.written) == String(u"in")) {
            ValueObject replacement(inner);
            replacement.setValue(int32(1), NorixTest::path(*inner, u"b"));
            value.setValue(replacement, at(c.written));
        } else {
            writeInt(value, c.written, 11);
        }
        EXPECT_EQ(token.id.load() == 0, c.released);
        // In the unrelated cases the token is still held and is handed back before it goes out of
        // scope.
        if (token.id.load() != 0) {
            Network::releaseToken(token, Network::TokenReleaseReason::Destroyed);
        }
    }
}

TEST_F(ValueObjectTest, AValueReadByTheEvaluationThatMadeItRecordsNothing) {
    Network::Token token;
    // The steps of evaluate are written out because `own` must be created while the token is
    // active and still be there for the write after the pop.
    Network::acquireToken(token, Network::TokenAcquireReason::Evaluation);
    Network::pushActiveToken(token);
    ValueObject own(outer);
    (void)own.getValue(at(u"n"));
    Network::popActiveToken(token);
    writeInt(own, u"n", 2);
    // With a recorded dependency the write to `n` would have released the token, as it does for a
    // value made outside the evaluation.
    EXPECT_NE(token.id.load(), 0u);
    Network::releaseToken(token, Network::TokenReleaseReason::Destroyed);
}

TEST_F(ValueObjectTest, ReleaseIsTransitive) {
    ValueObject value(outer);
    Network::Token outerToken, innerToken;
    // The read of `n` happens while the inner token is the active one. The outer token is tied to
    // the inner one by addAsDependency, after the inner evaluation has ended and the outer token
    // is active again.
    evaluate(outerToken, [&] {
        evaluate(innerToken, [&] { (void)value.getValue(at(u"n")); });
        Network::addAsDependency(innerToken);
    });
    // The write to `n` releases the inner token, and that release carries on to the outer one.
    writeInt(value, u"n", 1);
    EXPECT_EQ(innerToken.id.load(), 0u);
    EXPECT_EQ(outerToken.id.load(), 0u);
}

TEST_F(ValueObjectTest, DefaultControllerContextIsReset) {
    struct Decorator : ControllerContext::IDecorator {};
    ValueObject::getDefaultControllerContext().addDecorator(makeSharedPtr<Decorator>());
    // The default context is shared by all values in the process, so the decorator added above
    // would otherwise remain visible to later tests.
    ValueObject::resetDefaultControllerContext({});
    EXPECT_TRUE(ValueObject::getDefaultControllerContext().getDecorators().isEmpty());
}

} // namespace

namespace {

class SharedViewTest : public NorixTest::ValuesTest {};

// A holder that computes its value, as controllers do; nothing of it is used.
class ComputedHolder final : public IValueHolder {
public:
    SharedPtr<IValueHolder> clone() const override { NORIX_STOP(); }
    // This is the answer that makes SharedView refuse the holder. The other overrides stop the
    // program, so a view that tried to evaluate or copy it would be noticed at once.
    bool isControlled() const override { return true; }
    ValueObject getValueImpl(ValueGetterContext&) const override { NORIX_STOP(); }
    void storeValueImpl(ValueGetterContext&, const TargetVariableReference&) const override { NORIX_STOP(); }
    void setValueImpl(ValueSetterContext&, const ValueObject&) override { NORIX_STOP(); }
    void resetValueImpl(ValueSetterContext&) override { NORIX_STOP(); }
    void loadValueImpl(ValueSetterContext&, const SourceVariableReference&) override { NORIX_STOP(); }
    void validateValueImpl(ValueSetterContext&, const IValueValidator&) override { NORIX_STOP(); }
    void visitPropertyImpl(ValueGetterContext&, const Function<void(ValueGetterContext&)>&) const override {
        NORIX_STOP();
    }
    void mutatePropertyImpl(ValueSetterContext&, const Function<void(ValueSetterContext&)>&) override { NORIX_STOP(); }
    void serializeImpl(ValueGetterContext&, ISerializer&) const override { NORIX_STOP(); }
    void deserializeImpl(ValueSetterContext&, IDeserializer&) override { NORIX_STOP(); }
    bool areValuesEqualImpl(ValueGetterContext&, const SharedPtr<IValueHolder>&) const override { NORIX_STOP(); }
    void collectMemoryUsageImpl(ValueGetterContext&, IMemoryUsageCollector&) const override { NORIX_STOP(); }
};

TEST_F(SharedViewTest, ViewsShareSimpleHoldersAndCopyObjects) {
    ValueObject value = int32(4);
    const SharedView<int32_t> first(value, type(u"int32"));
    const SharedView<int32_t> second(value, type(u"int32"));
    // Both views point at the same int32 in memory, the one inside the holder of `value`.
    EXPECT_EQ(first.get(), second.get());
    // The views keep the holder in use, so the write gives `value` another one and the views go on
    // reading 4.
    value.setValue(int32(5));
    EXPECT_EQ(*first, 4);

    ValueObject object(outer);
    writeInt(object, u"n", 2);
    // A view of an object keeps the state at the time it was made: `n` is 2 here and stays 2 when
    // the object is set to 3.
    const SharedView<ValueObject> view(object, outer);
    writeInt(object, u"n", 3);
    int32_t seen = -1;
    view->storeValue({type(u"int32").get(), &seen}, at(u"n"));
    EXPECT_EQ(seen, 2);

    // This is a second type that is also called int32. The view compares type identity, so the
    // message rightly shows the same name on both sides.
    const auto twin = NorixTest::makeValueType<int32_t>(u"int32");
    EXPECT_EQ(messageOf([&] { SharedView<int32_t>(value, twin); }),
              "Value of type \"int32\" cannot be assigned to value of type \"int32\".");
    const ValueObject computed(type(u"int32"), makeSharedPtr<ComputedHolder>());
    // The message contains the class name of the holder, so renaming ComputedHolder or moving it
    // out of this namespace changes the expected text.
    EXPECT_EQ(messageOf([&] { SharedView<int32_t>(computed, type(u"int32")); }),
              "Unable to provide view of values which are not simple (got \"(anonymous namespace)::ComputedHolder\").");
    // An invalid value has no type of its own to be viewed as.
    EXPECT_EQ(messageOf([&] { SharedView<int32_t>(ValueObject(), nullptr); }),
              "Value of type (null) cannot be assigned to value of type (null).");
}

} // namespace

namespace {

class ControlledValueTest : public NorixTest::ValuesTest {
protected:
    void SetUp() override {
        ValuesTest::SetUp();
        value = ValueObject(outer);
        // The controller goes in through setProperty because setValue would evaluate it and store
        // the resulting number, leaving nothing controlled to test.
        value.setProperty(ValueObject(type(u"int32"), makeSharedPtr<NorixTest::TimeController>()), at(u"n"));
    }
    ValueObject value;
};

TEST_F(ControlledValueTest, ControllersAreEvaluatedInTheGivenContext) {
    // One controlled property is enough to make the whole object count as controlled.
    EXPECT_TRUE(value.isControlled());
    EXPECT_TRUE(value.getProperty(at(u"n")).isControlled());
    // getProperty hands out the controlled holder as it is, while getValue evaluates it and
    // returns a plain value.
    EXPECT_FALSE(value.getValue(at(u"n")).isControlled());

    // The time is added to a derived context, which leaves the default one without it for the read
    // further down.
    ControllerContext derived = ValueObject::getDefaultControllerContext().makeDerivedContext();
    derived.addDecorator(makeSharedPtr<NorixTest::Time>(42));
    int32_t seen = 0;
    value.storeValue({type(u"int32").get(), &seen}, at(u"n"), &derived);
    EXPECT_EQ(seen, 42);
    // No context is passed, so the default one applies. It has no time to offer, and the
    // controller gives -1.
    value.storeValue({type(u"int32").get(), &seen}, at(u"n"));
    EXPECT_EQ(seen, -1);

    // The evaluated object shares every sub-holder but the controlled one.
    const ValueObject evaluated = value.getValue({}, &derived);
    EXPECT_FALSE(evaluated.isControlled());
    // Evaluating must produce a new outer holder, as `n` now holds a number where the original has
    // its controller. `in` has nothing to evaluate and is shared.
    EXPECT_NE(evaluated.getHolder(), value.getHolder());
    EXPECT_EQ(evaluated.getProperty(at(u"in")).getHolder(), value.getProperty(at(u"in")).getHolder());
    // The result needs no context any more: the 42 was fixed when getValue ran.
    evaluated.storeValue({type(u"int32").get(), &seen}, at(u"n"));
    EXPECT_EQ(seen, 42);

    ValueObject plain(outer);
    // Without controllers there is nothing to replace, and getValue returns the same holder
    // instead of building a copy.
    EXPECT_EQ(plain.getValue().getHolder(), plain.getHolder());
}

TEST_F(ControlledValueTest, SetValueStoresTheEvaluatedSource) {
    ValueObject target(outer);
    target.setValue(value.getProperty(at(u"n")), at(u"n"));
    EXPECT_FALSE(target.isControlled()) << "a controller is never shared in through setValue";
}

} // namespace

namespace {

class UnwindingTest : public NorixTest::ValuesTest {};

TEST_F(UnwindingTest, AWriteFromADestructorDuringUnwindingIsCommitted) {
    ValueObject value(outer);
    struct WritesOnDestruction {
        Function<void()> write;
        // The destructor runs while the exception below is in flight. As destructors are noexcept
        // by default, a write that threw here would end the program.
        ~WritesOnDestruction() { write(); }
    };
    try {
        WritesOnDestruction guard{[&] { writeInt(value, u"in.a", 9); }};
        throw std::runtime_error("elsewhere");
    } catch (const std::runtime_error&) {
    }
    // The write must not take the exception that was already under way for a failure of its own
    // and roll itself back.
    EXPECT_EQ(readInt(value, u"in.a"), 9);
}

} // namespace
