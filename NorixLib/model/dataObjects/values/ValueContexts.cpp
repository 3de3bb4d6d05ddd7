/*
 * Builds and ends the scopes around a holder access and decides when a holder may be changed in
 * place. Nested setter scopes take saver, loader and observers from their parent at construction
 * and pass their flags back to it at destruction, so a Read or Changed set at a leaf climbs to the
 * top scope. A setter scope keeps the slot's first holder in `savedHolder`, both to undo a write
 * and to count references correctly.
 */
#include "NorixLib/model/dataObjects/values/ValueContexts.h"

#include <exception>
#include <utility>

#include "NorixLib/model/dataObjects/types/ObjectDefinition.h"
#include "NorixLib/model/dataObjects/values/IValueHolder.h"

namespace Norix::DataObjects {

ValueGetterContext::ValueGetterContext(ValueGetterContext* parentContext, const SharedPtr<TypeDefinition>& type,
                                       SharedPtr<IValueHolder>& slot, PropertyPath::Elements remaining,
                                       const ControllerContext& controllers, uint8_t initialFlags,
                                       EvaluationNode* node) noexcept
    : parent(parentContext),
      valueType(type),
      holderSlot(slot),
      path(remaining),
      controllerContext(controllers),
      controllerSaver(parentContext != nullptr ? parentContext->controllerSaver : nullptr),
      flags(initialFlags),
      evaluationNode(node),
      m_uncaughtAtStart(std::uncaught_exceptions()) {}

ValueGetterContext::~ValueGetterContext() {
    if (parent != nullptr && !isUnwinding()) {
        parent->flags = uint8_t(parent->flags | flags);
    }
}

bool ValueGetterContext::isUnwinding() const noexcept { return std::uncaught_exceptions() > m_uncaughtAtStart; }

ValueSetterContext::ValueSetterContext(ValueGetterContext* parentContext, const SharedPtr<TypeDefinition>& type,
                                       SharedPtr<IValueHolder>& slot, PropertyPath::Elements remaining,
                                       const ControllerContext& controllers, const IValueValidator* propertyValidator,
                                       EvaluationNode* node)
    : ValueGetterContext(parentContext, type, slot, remaining, controllers, 0, node),
      savedHolder(slot),
      validator(propertyValidator) {
    m_setterScope = true;
    if (parentContext != nullptr && parentContext->m_setterScope) {
        const auto* setter = static_cast<const ValueSetterContext*>(parentContext);
        observers = setter->observers;
        controllerLoader = setter->controllerLoader;
    }
}

ValueSetterContext::~ValueSetterContext() {
    const bool unwinding = isUnwinding();
    // A scope without a parent that ends normally keeps whatever is in the slot, changed or not;
    // its creator has to undo an unneeded clone, as Snapshot::setPropertySnapshot does.
    if ((unwinding || (parent != nullptr && !hasFlag(ContextFlag::Changed))) && holderSlot != savedHolder) {
        holderSlot = std::move(savedHolder);
    }
    savedHolder = nullptr;
    previousHolder = nullptr;
    // The flags go up here, so that the getter part need not ask again
    // whether this scope unwinds.
    if (parent != nullptr && !unwinding) {
        parent->flags = uint8_t(parent->flags | flags);
    }
    parent = nullptr;
}

void ValueSetterContext::replaceHolder(SharedPtr<IValueHolder> holder) {
    if (holder != holderSlot) {
        holderSlot = std::move(holder);
        setFlag(ContextFlag::Changed);
    }
}

// With the holder in the slot and in `savedHolder` the count is 2 and k is 1, so 2 >= 2 makes it
// unique; one outside reference gives 3 and it counts as shared. After a clone only the slot
// refers to the new holder: k is 0 and 1 >= 1.
bool ValueSetterContext::isHolderUnique() const noexcept {
    const int32_t n = holderSlot.useCount();
    const int32_t k = savedHolder == holderSlot && holderSlot ? 1 : 0;
    return k + 1 >= n;
}

void ValueSetterContext::makeHolderUnique() {
    if (!isHolderUnique()) {
        holderSlot = holderSlot->clone();
    }
}

bool IValueHolder::checkContext(const ValueGetterContext& context) const {
    if (context.holderSlot.get() != this) {
        return false;
    }
    if (context.path.size() == 0 || context.path[0] == nullptr) {
        return true;
    }
    // The kind is tested before the cast, since only an object type is an ObjectDefinition.
    const TypeDefinition& type = *context.valueType;
    return type.getKind() == TypeKind::Object &&
           static_cast<const ObjectDefinition&>(type).getLayout().containsProperty(context.path[0]);
}

// Writers have the extra condition because changing a shared holder would show in every value that
// shares it.
bool IValueHolder::checkContext(const ValueSetterContext& context) const {
    return checkContext(static_cast<const ValueGetterContext&>(context)) && context.isHolderUnique();
}

} // namespace Norix::DataObjects
