/*
 * Produces a slot's value from keys sorted by time, each key owning a value holder of the slot's
 * type. Reads call locate to find the one or two keys around the context's time, then return a
 * key's value or a linear blend of two. Writes go to the key at exactly that time, which is
 * inserted when absent. Every access to a key runs through a child context whose slot is the key's
 * own holder, so a key may itself hold a controller. A controller needs setup or deserializeImpl
 * before its first read, because evaluation without keys throws.
 */
#include "NorixLib/model/controllers/SimpleAnimationController.h"

#include <algorithm>
#include <cstddef>
#include <typeinfo>

#include "NorixLib/base/StopException.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/model/controllers/AnimationContext.h"
#include "NorixLib/model/controllers/ControllerRegistry.h"
#include "NorixLib/model/conversion/IMemoryUsageCollector.h"
#include "NorixLib/model/dataObjects/types/TypeNames.h"
#include "NorixLib/model/dataObjects/values/ControllerSerialization.h"
#include "NorixLib/model/dataObjects/values/SimpleValueHolder.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"

namespace Norix {

using namespace DataObjects;

namespace {

using GroupType = Norix::Detail::SerializerBase::GroupType;

// The source named by the stop exception of the refused operations.
constexpr const char* kStopSource = "NorixLib/model/controllers/AnimationController";

// The registry's factory: the result has no keys until deserializeImpl or setup fills it.
SharedPtr<IValueController> makeEmptyController() { return makeSharedPtr<SimpleAnimationController>(); }

// Registered while the library loads.
const StringView g_registeredName = SimpleAnimationController::registeredClassName();

// Runs `body` inside a group already entered: exits it after the body, or
// leaves it while an exception passes.
template <class Side, class Body>
void insideGroup(Side& side, const char* name, GroupType type, Body&& body) {
    // Only a failure of the body leads to leaveGroup. exitGroup stands outside the try, so an
    // exception from it passes on without a second attempt to close the group.
    try {
        body();
    } catch (...) {
        side.leaveGroup(name, type);
        throw;
    }
    side.exitGroup(name, type);
}

// The loader is asked for a controller before each key value, so stored
// data can nest animations inside keys without end; reading refuses a
// depth that nothing the library writes reaches, before the stack runs out.
constexpr int kMaxReadNesting = 64;
// Counted per thread, since the limit protects one thread's stack and parallel reads must not add
// up.
thread_local int t_readNesting = 0;

class ReadNesting {
public:
    ReadNesting() {
        // Tested before the increment: a constructor that throws gets no destructor call, so the
        // count stays balanced. The 64th nested read still passes and the 65th throws.
        if (t_readNesting == kMaxReadNesting) {
            throw Exception(u"The animated value is nested too deeply.");
        }
        ++t_readNesting;
    }
    ReadNesting(const ReadNesting&) = delete;
    ReadNesting& operator=(const ReadNesting&) = delete;
    ~ReadNesting() { --t_readNesting; }
};

// The key holder's own slot, reached from a const controller: contexts take
// a slot by reference, and a read never changes it.
SharedPtr<IValueHolder>& slotOf(const SimpleAnimationController::Keys::Entry& key) {
    return const_cast<SharedPtr<IValueHolder>&>(key.second);
}

} // namespace

// The copied entries carry shared pointers, so a clone starts out sharing its key holders with the
// source. Code that writes into a key's holder in place must therefore make it unique first, as
// loadValueImpl does.
SimpleAnimationController::SimpleAnimationController(const SimpleAnimationController& other)
    : PropertyController(), m_keys(other.m_keys) {}

SimpleAnimationController::~SimpleAnimationController() = default;

StringView SimpleAnimationController::registeredClassName() noexcept {
    // The function-local static registers the class once, on the first call from anywhere,
    // including another static initialiser. The view stays valid because it refers to the name
    // stored in the registry.
    static const StringView name = Norix::Detail::registerControllerClass(
        DataObjects::Detail::getTypeNameFromTypeIndex(TypeIndex::of<SimpleAnimationController>(),
                                                      DataObjects::Detail::TypeNameFormat::Canonical),
        &makeEmptyController);
    return name;
}

// Evaluates one key under the same controller context, so an animation nested in the key sees the
// same time as the outer one.
ValueObject SimpleAnimationController::readKey(Getter& context, const Keys::Entry& key) const {
    Getter child(&context, context.valueType, slotOf(key), {}, context.controllerContext, ContextFlag::Read,
                 context.evaluationNode);
    return child.holderSlot->getValueImpl(child);
}

// Finds the keys that decide the value at the context's time. A null `after` means that `before`
// alone gives it: an exact hit, a time outside the key range, or a single key. Otherwise the
// fraction says how far the time lies from `before` to `after`.
SimpleAnimationController::Span SimpleAnimationController::locate(const Getter& context) const {
    const int32_t count = m_keys.size();
    if (count == 0) {
        throw Exception(u"The animated value has no animation keys.");
    }
    const Keys::Entry* keys = m_keys.begin();
    // A lone key holds at every time, so no time is required of the context; clearKeyAt relies on
    // this when it removes the last key.
    if (count == 1) {
        return {keys, nullptr, 0.0f};
    }
    const int64_t time = Norix::Detail::requireAnimationTime(context.controllerContext);
    const Keys::LowerBound bound = m_keys.lowerBound(time);
    // With keys at 10, 20 and 30, time 25 gives after = 2 and before = 1, fraction 0.5. Time 20 is
    // present at 1, so after = 2, before = 1 and the exact hit returns key 1 alone. Time 5 gives 0
    // for both, and time 35 is clamped from 3 to 2 for both, so the end keys hold outside the
    // range.
    const int32_t after = std::min(bound.present ? bound.position + 1 : bound.position, count - 1);
    const int32_t before = after > 0 && keys[after].first > time ? after - 1 : after;
    if (before == after || time == keys[before].first) {
        return {keys + before, nullptr, 0.0f};
    }
    // Differences as unsigned 64-bit: no overflow over the whole range.
    const float fraction = float(uint64_t(time) - uint64_t(keys[before].first)) /
                           float(uint64_t(keys[after].first) - uint64_t(keys[before].first));
    return {keys + before, keys + after, fraction};
}

namespace {

// A plain simple holder (the fast paths read its data in place; a read
// through a child context of it would only mark the access read).
const SimpleValueHolder* plainHolder(const SharedPtr<IValueHolder>& holder) {
    const IValueHolder* h = holder.get();
    // The exact type is compared, not a base: a holder of a derived class may produce its value
    // differently and has to take the general path.
    return typeid(*h) == typeid(SimpleValueHolder) ? static_cast<const SimpleValueHolder*>(h) : nullptr;
}

bool blends(const TypeDefinition& type) {
    return type.getSupportedOperations().has(TypeDefinition::Operation::Lerp);
}

} // namespace

ValueObject SimpleAnimationController::getValueImpl(Getter& context) const {
    const Span span = locate(context);
    if (span.after == nullptr) {
        return readKey(context, *span.before);
    }
    ValueObject a = readKey(context, *span.before);
    ValueObject b = readKey(context, *span.after);
    const TypeDefinition* type = context.valueType.get();
    // Blending needs both values to have exactly the slot's type and that type to support Lerp.
    // When this fails, the earlier key's value holds until the next key, so the animation moves in
    // steps.
    if (a.getType().get() == type && b.getType().get() == type && blends(*type)) {
        const auto* from = dynamic_cast<const SimpleValueHolder*>(a.getHolder().get());
        const auto* to = dynamic_cast<const SimpleValueHolder*>(b.getHolder().get());
        if (from != nullptr && to != nullptr) {
            // The blend goes into a new holder; the holders of the two keys are shared and must
            // not be written.
            SharedPtr<IValueHolder> blended = makeSimpleValueHolder(context.valueType);
            type->performTernaryOperation(TypeDefinition::Operation::Lerp,
                                          static_cast<SimpleValueHolder&>(*blended).getMutableData(), from->getData(),
                                          to->getData(), &span.fraction);
            return ValueObject(context.valueType, std::move(blended));
        }
    }
    return a;
}

void SimpleAnimationController::storeValueImpl(Getter& context, const TargetVariableReference& target) const {
    // Keys in plain simple holders are read in place, and a blend of a
    // small value is made on the stack: what getValueImpl gives, without
    // the holders it would make.
    const Span span = locate(context);
    const TypeDefinition& type = *context.valueType;
    const SimpleValueHolder* from = plainHolder(span.before->second);
    if (from != nullptr && span.after == nullptr) {
        // No child context is made on this path, so the read is recorded by hand.
        context.setFlag(ContextFlag::Read);
        type.storeValue(from->getData(), target);
        return;
    }
    const SimpleValueHolder* to = span.after != nullptr ? plainHolder(span.after->second) : nullptr;
    if (from != nullptr && to != nullptr) {
        context.setFlag(ContextFlag::Read);
        if (!blends(type)) {
            type.storeValue(from->getData(), target);
            return;
        }
        // Larger or more strictly aligned types do not fit the stack buffer and fall through to
        // getValueImpl, which blends in a holder.
        if (type.getSize() <= kBlendBufferSize && type.getAlignment() <= alignof(std::max_align_t)) {
            alignas(std::max_align_t) unsigned char buffer[kBlendBufferSize];
            type.constructDefaultValue(buffer);
            // Declared after the value is constructed, so the destructor never runs on raw memory,
            // yet it does run when the blend or the store throws.
            struct Destroy {
                const TypeDefinition& type;
                void* value;
                ~Destroy() { type.destructValue(value); }
            } destroy{type, buffer};
            type.performTernaryOperation(TypeDefinition::Operation::Lerp, buffer, from->getData(), to->getData(),
                                         &span.fraction);
            type.storeValue(buffer, target);
            return;
        }
    }
    // Reached when a key holds something other than a plain simple holder, such as a nested
    // controller, or when the blend does not fit the buffer. The value's own type is passed on, as
    // it may differ from the slot's.
    ValueObject value = getValueImpl(context);
    SharedPtr<IValueHolder> holder = value.getHolder();
    Getter child(&context, value.getType(), holder, {}, context.controllerContext, ContextFlag::Read,
                 context.evaluationNode);
    holder->storeValueImpl(child, target);
}

// Returns the holder slot of the key at exactly the context's time, inserting a key with a default
// value if there is none. The reference points into the key set, so it must be used before keys
// are added or removed.
SharedPtr<IValueHolder>& SimpleAnimationController::keyHolderAtTime(Setter& context) {
    const int64_t time = Norix::Detail::requireAnimationTime(context.controllerContext);
    const Keys::LowerBound bound = m_keys.lowerBound(time);
    if (bound.present) {
        return m_keys.begin()[bound.position].second;
    }
    Keys::Entry& inserted = *m_keys.insert(time, makeValueHolder(context.valueType));
    // A new key is a change in itself, even if the value then written equals the default.
    context.setFlag(ContextFlag::Changed);
    return inserted.second;
}

void SimpleAnimationController::setValueImpl(Setter& context, const ValueObject& source) {
    // Checked before keyHolderAtTime runs, so a value of the wrong type adds no key.
    if (source.getType().get() != context.valueType.get()) {
        TypeDefinition::throwIncompatibleTypesException(source.getType().get(), context.valueType.get());
    }
    Setter child(&context, context.valueType, keyHolderAtTime(context), {}, context.controllerContext,
                 context.validator, context.evaluationNode);
    child.holderSlot->setValueImpl(child, source);
}

void SimpleAnimationController::loadValueImpl(Setter& context, const SourceVariableReference& source) {
    Setter child(&context, context.valueType, keyHolderAtTime(context), {}, context.controllerContext,
                 context.validator, context.evaluationNode);
    // The load writes into the holder in place, so a holder shared with a clone or another key is
    // copied first.
    child.makeHolderUnique();
    child.holderSlot->loadValueImpl(child, source);
}

void SimpleAnimationController::resetValueImpl(Setter& context) {
    const SharedPtr<IValueHolder> keep = context.holderSlot; // this controller, while it runs
    // Resetting ends the animation: the slot gets a plain default value and the keys go with the
    // controller.
    context.replaceHolder(makeValueHolder(context.valueType));
}

// Validates every key, whatever the context's time, and makes each holder unique first because the
// validator may alter the value.
void SimpleAnimationController::validateValueImpl(Setter& context, const IValueValidator& validator) {
    for (Keys::Entry& key : m_keys) {
        Setter child(&context, context.valueType, key.second, {}, context.controllerContext, context.validator,
                     context.evaluationNode);
        child.makeHolderUnique();
        child.holderSlot->validateValueImpl(child, validator);
    }
}

// Properties exist only on object types, which setup refuses, so property access on an animated
// slot is stopped here and in mutatePropertyImpl.
void SimpleAnimationController::visitPropertyImpl(Getter&, const Function<void(Getter&)>&) const {
    Norix::Detail::throwStopException(kStopSource, __LINE__);
}

void SimpleAnimationController::mutatePropertyImpl(Setter&, const Function<void(Setter&)>&) {
    Norix::Detail::throwStopException(kStopSource, __LINE__);
}

// Writes a list of "key" groups, each with a "time" and a "value". deserializeImpl reads the same
// names in the same order, so the two must change together.
void SimpleAnimationController::serializeImpl(Getter& context, ISerializer& serializer) const {
    serializer.enterList(nullptr, m_keys.size());
    insideGroup(serializer, nullptr, GroupType::List, [&] {
        for (const Keys::Entry& key : m_keys) {
            serializer.enterGroup("key");
            insideGroup(serializer, "key", GroupType::Plain, [&] {
                if (serializer.accepts(TypeIndex::of<int64_t>(), "time", &key.first)) {
                    serializer.enterGroup("time");
                    insideGroup(serializer, "time", GroupType::Plain, [&] { serializer.serializeInt(key.first, 8); });
                }
                serializer.enterGroup("value");
                insideGroup(serializer, "value", GroupType::Plain, [&] {
                    Getter child(&context, context.valueType, slotOf(key), {}, context.controllerContext,
                                 ContextFlag::Read, context.evaluationNode);
                    // The class name precedes the value because the reader must know which holder
                    // to create before it can read into it.
                    if (child.controllerSaver != nullptr) {
                        child.controllerSaver->serializeController(
                            serializer, DataObjects::Detail::asValueController(key.second));
                    }
                    child.holderSlot->serializeImpl(child, serializer);
                });
            });
        }
    });
}

void SimpleAnimationController::deserializeImpl(Setter& context, IDeserializer& deserializer) {
    const ReadNesting nesting;
    // Keys collect here, growing only with the data that arrives (a stored
    // count reserves nothing), and join the key set only once all are read.
    Stack<Keys::Entry> read;
    const int32_t count = deserializer.enterList(nullptr);
    insideGroup(deserializer, nullptr, GroupType::List, [&] {
        // A negative count means the length is unknown, and reading goes on until the group ends.
        for (int64_t i = 0; count < 0 ? !deserializer.isEndOfGroup(nullptr) : i < count; ++i) {
            // The reference stays valid for the whole iteration: a nested controller collects into
            // a `read` of its own, so nothing is added to this one meanwhile.
            Keys::Entry& key = read.add(Keys::Entry(0, nullptr));
            deserializer.enterGroup("key");
            insideGroup(deserializer, "key", GroupType::Plain, [&] {
                if (deserializer.accepts(TypeIndex::of<int64_t>(), "time", &key.first)) {
                    deserializer.enterGroup("time");
                    insideGroup(deserializer, "time", GroupType::Plain,
                                [&] { key.first = deserializer.deserializeInt(8); });
                }
                deserializer.enterGroup("value");
                insideGroup(deserializer, "value", GroupType::Plain, [&] {
                    Setter child(&context, context.valueType, key.second, {}, context.controllerContext,
                                 context.validator, context.evaluationNode);
                    SharedPtr<IValueHolder> fresh;
                    if (child.controllerLoader != nullptr) {
                        fresh = DataObjects::Detail::asValueHolder(
                            child.controllerLoader->deserializeController(deserializer));
                    }
                    // An empty class name, or no loader at all, gives a plain holder of the slot's
                    // type. The holder is put into the key before its data is read, because
                    // deserializeImpl works on the holder in the child's slot.
                    child.replaceHolder(fresh ? std::move(fresh) : makeValueHolder(context.valueType));
                    child.holderSlot->deserializeImpl(child, deserializer);
                });
            });
        }
    });
    // Evaluation cannot work without a key, so an empty list is refused while the key set is still
    // untouched.
    if (read.isEmpty()) {
        throw Exception(u"The animated value has no animation keys.");
    }
    // Sorted by time, the first of equal times first: inserting in that
    // order keeps the first key read for each time and appends at the end.
    std::stable_sort(read.begin(), read.end(),
                     [](const Keys::Entry& a, const Keys::Entry& b) { return a.first < b.first; });
    for (Keys::Entry& key : read) {
        m_keys.insert(key.first, std::move(key.second));
    }
    context.setFlag(ContextFlag::Changed);
}

// Two animations are equal when their key times match one by one and the holders at each time
// compare equal. A plain value never equals an animation, even one that is constant.
bool SimpleAnimationController::areValuesEqualImpl(Getter& context, const HolderPtr& other) const {
    if (other.get() == this) {
        return true;
    }
    const auto* animation = dynamic_cast<const SimpleAnimationController*>(other.get());
    if (animation == nullptr || animation->m_keys.size() != m_keys.size()) {
        return false;
    }
    // Both sets are sorted and of equal size, so one pass pairs the keys and `theirs` stays in
    // range.
    const Keys::Entry* theirs = animation->m_keys.begin();
    for (const Keys::Entry& key : m_keys) {
        if (key.first != theirs->first) {
            return false;
        }
        Getter child(&context, context.valueType, slotOf(key), {}, context.controllerContext, ContextFlag::Read,
                     context.evaluationNode);
        if (!child.holderSlot->areValuesEqualImpl(child, theirs->second)) {
            return false;
        }
        ++theirs;
    }
    return true;
}

void SimpleAnimationController::collectMemoryUsageImpl(Getter& context, IMemoryUsageCollector& collector) const {
    collector.reportMemory(this, sizeof(SimpleAnimationController), this, [this, &context, &collector] {
        collector.addMemory(uint64_t(m_keys.size()) * sizeof(Keys::Entry));
        // Spare room is reported apart from the used part: with 5 keys and a capacity of 8, 5
        // entries count as memory and 3 as unused.
        if (m_keys.capacity() > m_keys.size()) {
            collector.reportUnusedMemory(uint64_t(m_keys.capacity() - m_keys.size()) * sizeof(Keys::Entry));
        }
        for (const Keys::Entry& key : m_keys) {
            Getter child(&context, context.valueType, slotOf(key), {}, context.controllerContext, 0,
                         context.evaluationNode);
            child.holderSlot->collectMemoryUsageImpl(child, collector);
        }
    });
}

void SimpleAnimationController::setup(const Getter& context) {
    if (!context.valueType || context.valueType->getKind() == TypeKind::Object) {
        throw Exception(u"Unsupported type by the animation controller.");
    }
    // Throws without a time before the key set is touched.
    const int64_t time = Norix::Detail::requireAnimationTime(context.controllerContext);
    m_keys.clear();
    // The key takes the slot's current holder itself, not a copy; the caller then puts this
    // controller in the slot.
    m_keys.insert(time, context.holderSlot);
}

// Sets or replaces the key at the given time, which need not be the context's. A null value
// removes the key instead.
void SimpleAnimationController::setKeyValueAt(Setter& context, HolderPtr value, int64_t time) {
    if (!value) {
        clearKeyAt(context, time);
        return;
    }
    const Keys::LowerBound bound = m_keys.lowerBound(time);
    if (bound.present) {
        Keys::Entry& key = m_keys.begin()[bound.position];
        if (key.second) {
            Getter child(&context, context.valueType, key.second, {}, context.controllerContext, ContextFlag::Read,
                         context.evaluationNode);
            // Storing an equal value leaves the old holder in place and does not mark the context
            // changed.
            if (child.holderSlot->areValuesEqualImpl(child, value)) {
                return;
            }
        }
        key.second = std::move(value);
    } else {
        m_keys.insert(time, std::move(value));
    }
    context.setFlag(ContextFlag::Changed);
}

void SimpleAnimationController::clearKeyAt(Setter& context, int64_t time) {
    // The last key is not simply erased, since a controller without keys cannot be evaluated;
    // clearAllKeys puts the key's value into the slot instead.
    if (m_keys.size() == 1 && m_keys.begin()->first == time) {
        clearAllKeys(context);
        return;
    }
    if (m_keys.erase(time)) {
        context.setFlag(ContextFlag::Changed);
    }
}

void SimpleAnimationController::clearAllKeys(Setter& context) {
    const SharedPtr<IValueHolder> keep = context.holderSlot; // this controller, while it runs
    // The slot is replaced only while it holds this controller; otherwise just the keys are
    // dropped.
    if (context.holderSlot.get() == this) {
        context.setFlag(ContextFlag::Read);
        // Must come before the keys are cleared, since the value is computed from them. With
        // several keys it throws when the context has no time, leaving slot and keys as they were.
        ValueObject value = getValueImpl(context);
        context.replaceHolder(value.getHolder());
        context.setFlag(ContextFlag::Changed);
    }
    m_keys.clear();
}

// Looks for an exact match only; a time between keys gives null, not a blend.
SimpleAnimationController::HolderPtr SimpleAnimationController::getKeyValueAt(int64_t time) const {
    const Keys::Entry* key = m_keys.find(time);
    return key != nullptr ? key->second : HolderPtr();
}

// A view over the times inside the entries, stepping by the entry size, with nothing copied. It is
// valid only until the key set changes; getAnimationKeyTimes makes a lasting copy.
StridedArrayView<const int64_t> SimpleAnimationController::getKeyTimes() const noexcept {
    return StridedArrayView<const int64_t>(m_keys.isEmpty() ? nullptr : &m_keys.begin()->first, m_keys.size(),
                                           int64_t(sizeof(Keys::Entry)));
}

void SimpleAnimationController::visitKeys(Getter& context, const Function<void(int64_t, Getter&)>& visitor) const {
    for (const Keys::Entry& key : m_keys) {
        Getter child(&context, context.valueType, slotOf(key), {}, context.controllerContext, 0,
                     context.evaluationNode);
        visitor(key.first, child);
    }
}

// Each key is offered with its own slot, so a holder replaced by the mutator lands in the key set.
// The time is passed by value, which keeps the order intact. The mutator must not add or remove
// keys during the loop, and has to call makeHolderUnique itself before writing in place.
void SimpleAnimationController::mutateKeys(Setter& context, const Function<void(int64_t, Setter&)>& mutator) {
    for (Keys::Entry& key : m_keys) {
        Setter child(&context, context.valueType, key.second, {}, context.controllerContext, context.validator,
                     context.evaluationNode);
        mutator(key.first, child);
    }
}

} // namespace Norix
