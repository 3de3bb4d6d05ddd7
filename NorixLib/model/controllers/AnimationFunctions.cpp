/*
 * Turns a value slot into an animated one and back, and queries or edits its keys. Whether a slot
 * is animated is decided by the dynamic type of its holder, and the time comes from the access's
 * controller context. Key edits first go through uniqueAnimationOf, so other owners of a shared
 * controller keep their keys.
 */
#include "NorixLib/model/controllers/AnimationFunctions.h"

#include "NorixLib/model/controllers/AnimationContext.h"
#include "NorixLib/model/controllers/SimpleAnimationController.h"
#include "NorixLib/model/dataObjects/types/ObjectDefinition.h"
#include "NorixLib/model/dataObjects/values/ObjectValueHolder.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"

namespace Norix {

using namespace DataObjects;

namespace {

SimpleAnimationController* animationOf(const ValueGetterContext& context) {
    return dynamic_cast<SimpleAnimationController*>(context.holderSlot.get());
}

// The slot's controller after copy-on-write: a controller shared beyond the
// slot and the context's saved reference is replaced by its clone.
SimpleAnimationController* uniqueAnimationOf(ValueSetterContext& context) {
    if (animationOf(context) == nullptr) {
        return nullptr;
    }
    context.makeHolderUnique();
    return animationOf(context);
}

// A missing time becomes an empty result and the error text is dropped, because the callers here
// treat it as nothing to do.
Optional<int64_t> timeOf(const ValueGetterContext& context) {
    Expected<int64_t, String> time = getTimeFromContext(context.controllerContext);
    return time ? Optional<int64_t>(*time) : Optional<int64_t>();
}

} // namespace

bool isAnimated(ValueGetterContext& context) { return animationOf(context) != nullptr; }

bool isAnimatedTransitively(ValueGetterContext& context) {
    if (isAnimated(context)) {
        return true;
    }
    const auto* object = dynamic_cast<const ObjectValueHolder*>(context.holderSlot.get());
    if (object == nullptr || !context.valueType || context.valueType->getKind() != TypeKind::Object) {
        return false;
    }
    for (const SharedPtr<PropertyDefinition>& property :
         static_cast<const ObjectDefinition&>(*context.valueType).getLayout().getAllProperties()) {
        // The getter context takes its slot as a non-const reference; this walk only reads through
        // it.
        auto& slot = const_cast<SharedPtr<IValueHolder>&>(object->getPropertyHolder(property->getValueIndex()));
        ValueGetterContext child(&context, property->getType(), slot, {}, context.controllerContext, 0,
                                 context.evaluationNode);
        if (isAnimatedTransitively(child)) {
            return true;
        }
    }
    return false;
}

bool hasAnimationKey(ValueGetterContext& context) {
    const SimpleAnimationController* animation = animationOf(context);
    if (animation == nullptr) {
        return false;
    }
    const Optional<int64_t> time = timeOf(context);
    return time && animation->hasKeyAt(*time);
}

Stack<int64_t> getAnimationKeyTimes(ValueGetterContext& context) {
    Stack<int64_t> times;
    if (const SimpleAnimationController* animation = animationOf(context)) {
        const StridedArrayView<const int64_t> keys = animation->getKeyTimes();
        times.reserve(int32_t(keys.size()));
        for (const int64_t time : keys) {
            times.add(time);
        }
    }
    return times;
}

bool setAnimationController(ValueSetterContext& context) {
    if (uniqueAnimationOf(context) != nullptr) {
        return false;
    }
    // setup runs while the slot still holds the plain value, which becomes the first key. If it
    // throws, for an object type or a missing time, replaceHolder is not reached.
    const SharedPtr<SimpleAnimationController> animation = makeSharedPtr<SimpleAnimationController>();
    animation->setup(context);
    context.replaceHolder(animation);
    context.setFlag(ContextFlag::Changed);
    return true;
}

bool clearAnimationController(ValueSetterContext& context) {
    // Keeps the controller alive past replaceHolder, which takes it out of the slot. The keys are
    // only read, so no copy-on-write is needed.
    const SharedPtr<IValueHolder> keep = context.holderSlot;
    SimpleAnimationController* animation = animationOf(context);
    if (animation == nullptr) {
        return false;
    }
    context.setFlag(ContextFlag::Read);
    // With two or more keys this throws when the context has no time, before the slot is touched;
    // a single key needs no time.
    const ValueObject value = animation->getValueImpl(context);
    context.replaceHolder(value.getHolder());
    context.setFlag(ContextFlag::Changed);
    return true;
}

void setAnimationKey(ValueSetterContext& context) {
    SimpleAnimationController* animation = uniqueAnimationOf(context);
    if (animation == nullptr) {
        return;
    }
    const Optional<int64_t> time = timeOf(context);
    if (!time) {
        return;
    }
    context.setFlag(ContextFlag::Read);
    // Evaluated before the key is added, so a time between keys records the blend: float keys 0 at
    // time 0 and 10 at time 100 give a key of 5 at time 50.
    const ValueObject value = animation->getValueImpl(context);
    animation->setKeyValueAt(context, value.getHolder(), *time);
}

void clearAnimationKey(ValueSetterContext& context) {
    SimpleAnimationController* animation = uniqueAnimationOf(context);
    if (animation == nullptr) {
        return;
    }
    if (const Optional<int64_t> time = timeOf(context)) {
        // Removing the last key also makes the slot plain, with that key's value.
        animation->clearKeyAt(context, *time);
    }
}

} // namespace Norix
