/*
 * A read here depends only on the controller context of the access: the Time decorator is looked
 * up there and its number becomes the result, so one controller gives different values under
 * different contexts. Storing into a target goes through that same read, which keeps the two in
 * agreement. Setting, resetting, loading, validating and visiting or mutating properties end in
 * NORIX_STOP, so a test can use this controller for reading, cloning, comparing and serializing
 * but not for changes.
 */
#pragma once
// A test controller: an int32 value computed from the Time decorator of the
// access's controller context (the time itself; -1 without one).

#include "NorixLib/base/StopException.h"
#include "NorixLib/model/controllers/IValueController.h"
#include "NorixLib/model/dataObjects/values/ControllerContext.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"

namespace NorixTest {

struct Time : Norix::DataObjects::ControllerContext::IDecorator {
    explicit Time(int32_t at) : value(at) {}
    int32_t value;
};

class TimeController final : public Norix::DataObjects::IValueController {
public:
    using Getter = Norix::DataObjects::ValueGetterContext;
    using Setter = Norix::DataObjects::ValueSetterContext;

    // There is no state to copy: the time lives in the context, so a new instance answers a read
    // just as this one does.
    Norix::SharedPtr<Norix::DataObjects::IValueHolder> clone() const override {
        return Norix::makeSharedPtr<TimeController>();
    }
    bool isControlled() const override { return true; }
    Norix::DataObjects::ValueObject getValueImpl(Getter& context) const override {
        const auto time = context.controllerContext.getDecorator<Time>();
        const int32_t value = time ? time->value : -1;
        // Set on both branches, so a read that fell back to -1 is flagged as well.
        context.setFlag(Norix::DataObjects::ContextFlag::Read);
        return Norix::DataObjects::ValueObject(
            Norix::DataObjects::SourceVariableReference{context.valueType.get(), &value});
    }
    void storeValueImpl(Getter& context, const Norix::DataObjects::TargetVariableReference& target) const override {
        getValueImpl(context).storeValue(target);
    }
    void setValueImpl(Setter&, const Norix::DataObjects::ValueObject&) override { NORIX_STOP(); }
    void resetValueImpl(Setter&) override { NORIX_STOP(); }
    void loadValueImpl(Setter&, const Norix::DataObjects::SourceVariableReference&) override { NORIX_STOP(); }
    void validateValueImpl(Setter&, const Norix::DataObjects::IValueValidator&) override { NORIX_STOP(); }
    void visitPropertyImpl(Getter&, const Norix::Function<void(Getter&)>&) const override { NORIX_STOP(); }
    void mutatePropertyImpl(Setter&, const Norix::Function<void(Setter&)>&) override { NORIX_STOP(); }
    void serializeImpl(Getter&, Norix::ISerializer& serializer) const override { serializer.serializeNarrowString("t"); }
    void deserializeImpl(Setter&, Norix::IDeserializer&) override { NORIX_STOP(); }
    // Equality is identity, so a clone is unequal to its source although both read alike.
    bool areValuesEqualImpl(Getter&, const Norix::SharedPtr<Norix::DataObjects::IValueHolder>& other) const override {
        return other.get() == this;
    }
    void collectMemoryUsageImpl(Getter&, Norix::DataObjects::IMemoryUsageCollector&) const override {}
    Norix::StringView getClassName() const override { return u"NorixTest.TimeController"; }
    void setup(const Getter&) override {}
};

} // namespace NorixTest
