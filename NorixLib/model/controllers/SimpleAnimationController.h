#pragma once
// The keyed animation of a value: keys of (time, value holder), sorted by
// time, at most one per time. The value at a time is the neighbouring keys'
// values blended (type's lerp operation) where the type and the holders
// allow it, else the earlier key's value (the value steps at each key).
// Before the first key the first key's value holds, from the last key on
// the last one's; a single key holds at every time and needs no time.
//
// A controller in use holds at least one key: setup makes the first,
// reading refuses an empty key list and removing the last key makes the
// slot plain again. Key holders are shared between clones and copied only
// when changed (through the setter contexts). No lock: a controller serves
// one thread at a time, like the value that holds it.

#include <cstdint>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/FlatMap.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/StridedArrayView.h"
#include "NorixLib/model/controllers/IValueController.h"
#include "NorixLib/model/controllers/PropertyController.h"

namespace Norix {

class NORIX_API SimpleAnimationController final
    : public PropertyController<SimpleAnimationController, DataObjects::IValueController> {
public:
    using Getter = DataObjects::ValueGetterContext;
    using Setter = DataObjects::ValueSetterContext;
    using HolderPtr = SharedPtr<DataObjects::IValueHolder>;
    using Keys = FlatMap<int64_t, HolderPtr>;

    /// No keys: only for filling by setup or by reading stored keys.
    SimpleAnimationController() = default;
    /// A copy of the key set; the key holders are shared.
    SimpleAnimationController(const SimpleAnimationController& other);
    ~SimpleAnimationController() override;

    /// The name the class registered while the library loaded.
    static StringView registeredClassName() noexcept;

    bool isControlled() const override { return true; }
    DataObjects::ValueObject getValueImpl(Getter& context) const override;
    void storeValueImpl(Getter& context, const DataObjects::TargetVariableReference& target) const override;
    /// Sets the key at the context's time.
    void setValueImpl(Setter& context, const DataObjects::ValueObject& source) override;
    /// The slot gets the type's default value; the animation is gone.
    void resetValueImpl(Setter& context) override;
    void loadValueImpl(Setter& context, const DataObjects::SourceVariableReference& source) override;
    void validateValueImpl(Setter& context, const DataObjects::IValueValidator& validator) override;
    /// An animated value has no properties: the stop exception.
    void visitPropertyImpl(Getter& context, const Function<void(Getter&)>& callback) const override;
    void mutatePropertyImpl(Setter& context, const Function<void(Setter&)>& callback) override;
    /// An unnamed list of "key" groups: "time" (int64), then "value" with
    /// the key holder's data (after its controller entry when a controller
    /// saver is set).
    void serializeImpl(Getter& context, ISerializer& serializer) const override;
    /// Reads such a list into a controller without keys; an empty list is
    /// refused, a repeated time keeps the first key, and controllers nested
    /// in key values more than 64 deep are refused ("The animated value is
    /// nested too deeply."). Nothing is added when reading fails.
    void deserializeImpl(Setter& context, IDeserializer& deserializer) override;
    bool areValuesEqualImpl(Getter& context, const HolderPtr& other) const override;
    void collectMemoryUsageImpl(Getter& context, DataObjects::IMemoryUsageCollector& collector) const override;
    /// The slot's current holder becomes the key at the context's time.
    void setup(const Getter& context) override;

    // Key operations. `context` is the context of the slot that holds this
    // controller; changes mark it changed.
    /// Sets or replaces the key at `time`; a null value removes the key.
    void setKeyValueAt(Setter& context, HolderPtr value, int64_t time);
    /// Removes the key at exactly `time`; the only key's removal makes the
    /// slot plain (clearAllKeys).
    void clearKeyAt(Setter& context, int64_t time);
    /// The slot gets the value at the context's time; every key goes.
    void clearAllKeys(Setter& context);
    bool hasKeyAt(int64_t time) const { return m_keys.contains(time); }
    /// The key's holder, null when there is no key at exactly that time.
    HolderPtr getKeyValueAt(int64_t time) const;
    /// Ascending; valid until the next change of the keys.
    StridedArrayView<const int64_t> getKeyTimes() const noexcept;
    int32_t getKeyCount() const noexcept { return m_keys.size(); }
    void visitKeys(Getter& context, const Function<void(int64_t, Getter&)>& visitor) const;
    void mutateKeys(Setter& context, const Function<void(int64_t, Setter&)>& mutator);

private:
    /// Values of at most this size blend on the stack when stored.
    static constexpr uint64_t kBlendBufferSize = 64;

    /// The key whose value holds at the context's time, or the two keys to
    /// blend (`after` set) with the fraction between them.
    struct Span {
        const Keys::Entry* before;
        const Keys::Entry* after;
        float fraction;
    };
    /// Throws without keys, and without a time when there are several.
    Span locate(const Getter& context) const;
    DataObjects::ValueObject readKey(Getter& context, const Keys::Entry& key) const;
    /// The holder of the key at the context's time (required), inserted
    /// with the type's default value when absent.
    HolderPtr& keyHolderAtTime(Setter& context);

    Keys m_keys;
};

} // namespace Norix
