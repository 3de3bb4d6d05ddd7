/*
 * Implements the value object as a type paired with a shared, copy-on-write holder. Reads run
 * inside runReader and writes inside runWriter, which hand a top context to a callback; the
 * property calls act on that context directly when the path is empty and otherwise let the holder
 * lead them to the property. Writes compare first and replace a holder only when the value
 * differs. Plain assignment, and a snapshot restore that changes the type, go through
 * assignObject, which decides whether a type may change. Snapshots hold a type and holder outside
 * any value object and build their contexts themselves.
 */
#include "NorixLib/model/dataObjects/values/ValueObject.h"

#include <exception>
#include <unordered_map>

#include "NorixLib/common/Exception.h"
#include "NorixLib/model/dataObjects/types/ObjectDefinition.h"
#include "NorixLib/model/dataObjects/values/EvaluationNetwork.h"
#include "NorixLib/model/dataObjects/values/SimpleValueHolder.h"
#include "NorixLib/model/dataObjects/values/ValueObjectScopes.h"

namespace Norix::DataObjects {

using Network = EvaluationNetwork;

// --- construction ------------------------------------------------------------

ValueObject::ValueObject() : m_node(ValueObjectInternals::nodeForConstruction(*this)) {}

ValueObject::ValueObject(const ValueObject& other)
    : m_type(other.m_type), m_holder(other.m_holder), m_node(ValueObjectInternals::nodeForConstruction(*this)) {
    other.markAsDependency();
}

// Only type and holder move. A node is built for one particular object, so it is not taken over.
ValueObject::ValueObject(ValueObject&& other) noexcept
    : m_type(std::move(other.m_type)), m_holder(std::move(other.m_holder)), m_node(ValueObjectInternals::nodeForConstruction(*this)) {}

// The holder is made from `m_type`, as `type` is already moved from; `m_type` must therefore stay
// declared before `m_holder`.
ValueObject::ValueObject(SharedPtr<TypeDefinition> type)
    : m_type(std::move(type)), m_holder(makeValueHolder(m_type)), m_node(ValueObjectInternals::nodeForConstruction(*this)) {}

ValueObject::ValueObject(SharedPtr<TypeDefinition> type, SharedPtr<IValueHolder> holder)
    : m_type(std::move(type)), m_holder(std::move(holder)), m_node(ValueObjectInternals::nodeForConstruction(*this)) {}

ValueObject::ValueObject(const SourceVariableReference& source)
    : m_type(source.type->sharedFromThis()),
      m_holder(makeSharedPtr<SimpleValueHolder>(source)),
      m_node(ValueObjectInternals::nodeForConstruction(*this)) {}

ValueObject::~ValueObject() {
    m_observers.reset();
    m_node.reset();
}

ValueObject& ValueObject::operator=(const ValueObject& other) {
    if (this != &other) {
        assignObject(other, Slicing::Disallow);
    }
    return *this;
}

// --- queries -------------------------------------------------------------------

StringView ValueObject::getTypeName() const noexcept { return m_type ? m_type->getName().view() : StringView(); }

bool ValueObject::isControlled() const { return m_holder && m_holder->isControlled(); }

bool ValueObject::hasProperty(Path path) const { return m_type && PropertyPath::checkValidity(*m_type, path); }

bool ValueObject::areObjectsSame(const ValueObject& other) const noexcept {
    return m_type == other.m_type && m_holder == other.m_holder;
}

// Types are compared as definition objects, so two untyped objects are equal and two different
// definitions never are, however alike they look.
bool ValueObject::areValuesEqual(const ValueObject& other) const {
    if (areObjectsSame(other)) {
        return true;
    }
    if (!m_type) {
        return !other.m_type;
    }
    if (m_type != other.m_type) {
        return false;
    }
    bool equal = false;
    runReader(0, {}, nullptr, [&](ValueGetterContext& context) {
        other.markAsDependency();
        context.setFlag(ContextFlag::Read);
        equal = context.holderSlot->areValuesEqualImpl(context, other.m_holder);
    });
    return equal;
}

ControllerContext& ValueObject::getDefaultControllerContext() {
    static ControllerContext* context = new ControllerContext; // used until the process ends
    return *context;
}

// Empties and refills the one shared context instead of replacing it, so references handed out
// earlier stay valid.
void ValueObject::resetDefaultControllerContext(const Function<void(ControllerContext&)>& setup) {
    ControllerContext& context = getDefaultControllerContext();
    for (const SharedPtr<ControllerContext::IDecorator>& decorator : context.getDecorators()) {
        context.removeDecorator(decorator);
    }
    if (setup) {
        setup(context);
    }
}

void ValueObject::throwIncompatibleTypes(const ValueObject& source, const TypeDefinition* target) {
    TypeDefinition::throwIncompatibleTypesException(source.m_type.get(), target);
}

EvaluationNode* ValueObject::ensureNode() const {
    if (!m_node) {
        m_node = AutoPtr<EvaluationNode>(new EvaluationNode(*this, nullptr));
    }
    return m_node.get();
}

// Needs `m_observers` to exist. Simple observers run first; if one throws, the value observers are
// still told, and the exception is rethrown after both. Of two exceptions only the first is kept.
void ValueObject::fireObservers(const SharedPtr<IValueHolder>& previous, const SharedPtr<IValueHolder>& next) {
    std::exception_ptr first;
    try {
        m_observers->simple.notify();
    } catch (...) {
        first = std::current_exception();
    }
    try {
        m_observers->values.notify(*this, previous, next);
    } catch (...) {
        if (!first) {
            first = std::current_exception();
        }
    }
    if (first) {
        std::rethrow_exception(first);
    }
}

// --- reads -----------------------------------------------------------------------

ValueObject ValueObject::getValue(Path path, const ControllerContext* context) const {
    ValueObject result;
    if (!m_holder) {
        return result;
    }
    runReader(ContextFlag::Read, path, context,
              [&](ValueGetterContext& top) { result = top.holderSlot->getValueImpl(top); });
    return result;
}

ValueObject ValueObject::getProperty(Path path, const ControllerContext* context) const {
    ValueObject result;
    if (!m_holder) {
        return result;
    }
    // The property's holder is handed out as it is, without getValueImpl, so a controlled property
    // comes back with its controller rather than as the value it evaluates to.
    const Function<void(ValueGetterContext&)> leaf = [&](ValueGetterContext& at) {
        result.assignObject(ValueObject(at.valueType, at.holderSlot), Slicing::Disallow);
        at.setFlag(ContextFlag::Read);
    };
    runReader(0, path, context, [&](ValueGetterContext& top) {
        path.size() != 0 ? top.holderSlot->visitPropertyImpl(top, leaf) : leaf(top);
    });
    return result;
}

void ValueObject::visit(const Function<void(ValueGetterContext&)>& function, Path path,
                        const ControllerContext* context) const {
    if (!m_holder) {
        return;
    }
    runReader(0, path, context, [&](ValueGetterContext& top) {
        path.size() != 0 ? top.holderSlot->visitPropertyImpl(top, function) : function(top);
    });
}

void ValueObject::storeValue(const TargetVariableReference& target, Path path, const ControllerContext* context) const {
    if (!m_holder) {
        TypeDefinition::throwIncompatibleTypesException(nullptr, target.type);
    }
    runReader(ContextFlag::Read, path, context,
              [&](ValueGetterContext& top) { top.holderSlot->storeValueImpl(top, target); });
}

void ValueObject::collectMemoryUsage(IMemoryUsageCollector& collector) const {
    if (!m_holder) {
        return;
    }
    runReader(0, {}, nullptr, [&](ValueGetterContext& top) { top.holderSlot->collectMemoryUsageImpl(top, collector); });
}

void ValueObject::markAsDependency() const {
    // Outside an evaluation nothing is recorded and no node is made.
    if (Network::isActive()) {
        ensureNode()->recordDependency({});
    }
}

// --- writes ------------------------------------------------------------------------

void ValueObject::setValue(const ValueObject& source, Path path, const ControllerContext* context) {
    runWriter(true, path, context, [&](ValueSetterContext& top) { top.holderSlot->setValueImpl(top, source); });
}

void ValueObject::setProperty(const ValueObject& source, Path path, const ControllerContext* context) {
    const Function<void(ValueSetterContext&)> leaf = [&](ValueSetterContext& at) {
        if (source.m_type.get() != at.valueType.get()) {
            throwIncompatibleTypes(source, at.valueType.get());
        }
        // Unlike setValue, which reduces a controlled source to its value on a simple holder, this
        // installs the source's holder as it is, controller included. Only the validator can put a
        // changed clone in its place.
        SharedPtr<IValueHolder> candidate = source.m_holder;
        if (at.validator != nullptr) {
            SharedPtr<IValueHolder> validated = candidate;
            ValueSetterContext validation(nullptr, at.valueType, validated, {}, at.controllerContext);
            validation.makeHolderUnique();
            validated->validateValueImpl(validation, *at.validator);
            if (validation.hasFlag(ContextFlag::Changed)) {
                candidate = validated;
            }
        }
        // The comparison reads the old value, hence the Read flag. Equal values leave Changed
        // unset, and setter scopes with a parent then put their saved holders back, so clones made
        // on the way down to the property are dropped.
        at.setFlag(ContextFlag::Read);
        if (!at.holderSlot->areValuesEqualImpl(at, candidate)) {
            at.replaceHolder(candidate);
        }
        source.markAsDependency();
    };
    runWriter(path.size() != 0, path, context, [&](ValueSetterContext& top) {
        path.size() != 0 ? top.holderSlot->mutatePropertyImpl(top, leaf) : leaf(top);
    });
}

void ValueObject::resetValue(Path path) {
    runWriter(true, path, nullptr, [&](ValueSetterContext& top) { top.holderSlot->resetValueImpl(top); });
}

void ValueObject::loadValue(const SourceVariableReference& source, Path path, const ControllerContext* context) {
    runWriter(true, path, context, [&](ValueSetterContext& top) { top.holderSlot->loadValueImpl(top, source); });
}

// `function` has to report its own change, by replaceHolder or the Changed flag; a nested setter
// scope that ends without it puts the old holder back.
void ValueObject::mutate(const Function<void(ValueSetterContext&)>& function, Path path,
                         const ControllerContext* context) {
    runWriter(path.size() != 0, path, context, [&](ValueSetterContext& top) {
        path.size() != 0 ? top.holderSlot->mutatePropertyImpl(top, function) : function(top);
    });
}

namespace {

// Walks up from the parent of `derived`, so a type does not derive from itself. With C under B
// under A, asking for A from C visits B, then A, and returns true; a null `base` gives false.
bool derivesFrom(const TypeDefinition& derived, const TypeDefinition* base) {
    if (derived.getKind() != TypeKind::Object) {
        return false;
    }
    for (const ObjectDefinition* type = static_cast<const ObjectDefinition*>(&derived)->getLayout().getParentObject().get();
         type != nullptr; type = type->getLayout().getParentObject().get()) {
        if (type == base) {
            return true;
        }
    }
    return false;
}

} // namespace

// With different types, a bound object either slices or throws, and a free one adopts the type and
// holder of `other`. With the same type only the holder is replaced, and only if the values
// differ.
void ValueObject::assignObject(const ValueObject& other, Slicing slicing) {
    if (m_type != other.m_type) {
        if (m_typeBound) {
            if (slicing == Slicing::Allow && m_type && other.m_type && derivesFrom(*other.m_type, m_type.get())) {
                // Slicing copies property by property, so a failure can strike after some are
                // already set; the snapshot lets the object go back to its full old value.
                const Snapshot before = takeSnapshot();
                try {
                    PropertyPath::enumeratePaths(
                        *m_type,
                        [&](const PropertyPath& property) {
                            // Paths come from this object's own type, and a derived `other` has
                            // those properties too; what it adds beyond them is left out.
                            setProperty(other.getProperty(property), property);
                            return true;
                        },
                        PropertyPath::Enumerate::Children);
                } catch (const std::exception&) {
                    restoreSnapshot(before);
                    throw;
                }
                return;
            }
            throwIncompatibleTypes(other, m_type.get());
        }
        if (hasValueObservers()) {
            throw Exception(u"The type of the value object cannot be changed if it uses value observers.");
        }
        // Type and holder are both switched before observers run, so a callback does not see a
        // holder paired with the wrong type.
        m_type = other.m_type;
        m_holder = other.m_holder;
        if (m_node) {
            // Dependencies recorded so far belong to the value just replaced.
            m_node->dropDependencies();
        }
        if (m_observers) {
            // Value observers were ruled out above, so the empty holders are meant for nobody.
            fireObservers(SharedPtr<IValueHolder>(), SharedPtr<IValueHolder>());
        }
    } else if (m_type) {
        runWriter(false, {}, nullptr, [&](ValueSetterContext& top) {
            top.setFlag(ContextFlag::Read);
            if (!top.holderSlot->areValuesEqualImpl(top, other.m_holder)) {
                top.replaceHolder(other.m_holder);
            }
        });
    }
    other.markAsDependency();
}

void ValueObject::restoreSnapshot(const Snapshot& snapshot) {
    if (snapshot.type != m_type) {
        // A changed type goes through assignObject, so its refusals apply here too: a type-bound
        // object or one with value observers throws.
        assignObject(ValueObject(snapshot.type, snapshot.holder), Slicing::Disallow);
    } else if (m_type) {
        // Holders are compared by identity, so the exact old holder comes back even if the values
        // are equal.
        runWriter(false, {}, nullptr, [&](ValueSetterContext& top) { top.replaceHolder(snapshot.holder); });
    }
}

// --- observers -----------------------------------------------------------------------

CallbackLifetime ValueObject::addSimpleObserver(Function<void()> observer) {
    if (!m_observers) {
        m_observers = AutoPtr<ObserverLists>(new ObserverLists);
    }
    return m_observers->simple.add(std::move(observer));
}

CallbackLifetime ValueObject::addValueObserver(ValueObserver observer) {
    if (!m_observers) {
        m_observers = AutoPtr<ObserverLists>(new ObserverLists);
    }
    return m_observers->values.add(std::move(observer));
}

// --- snapshots --------------------------------------------------------------------------

ValueObject::Snapshot ValueObject::Snapshot::getPropertySnapshot(Path path) const {
    Snapshot result;
    if (!holder) {
        return result;
    }
    SharedPtr<IValueHolder> slot = holder;
    ValueGetterContext top(nullptr, type, slot, path, getDefaultControllerContext());
    const Function<void(ValueGetterContext&)> leaf = [&](ValueGetterContext& at) {
        result = Snapshot{at.valueType, at.holderSlot};
    };
    path.size() != 0 ? slot->visitPropertyImpl(top, leaf) : leaf(top);
    return result;
}

void ValueObject::Snapshot::setPropertySnapshot(const Snapshot& other, Path path) {
    if (!holder) {
        TypeDefinition::throwIncompatibleTypesException(other.type.get(), nullptr);
    }
    ValueSetterContext top(nullptr, type, holder, path, getDefaultControllerContext());
    // Neither a validator nor a value comparison is applied, so the other snapshot's holder goes
    // in as it was taken.
    const Function<void(ValueSetterContext&)> leaf = [&](ValueSetterContext& at) {
        if (other.type.get() != at.valueType.get()) {
            TypeDefinition::throwIncompatibleTypesException(other.type.get(), at.valueType.get());
        }
        at.replaceHolder(other.holder);
    };
    if (path.size() != 0) {
        // Value objects and other snapshots may share this holder, and mutatePropertyImpl works on
        // it in place, so it must be unshared first. Replacing the whole holder needs no clone.
        top.makeHolderUnique();
        holder->mutatePropertyImpl(top, leaf);
    } else {
        leaf(top);
    }
    // A scope without a parent does not undo an unneeded clone by itself, so that is done here;
    // after an exception its destructor restores the saved holder.
    if (top.hasFlag(ContextFlag::Changed)) {
        top.savedHolder = holder;
    } else {
        holder = top.savedHolder;
    }
}

void ValueObject::Snapshot::collectMemoryUsage(IMemoryUsageCollector& collector) const {
    if (!type || !holder) {
        return;
    }
    SharedPtr<IValueHolder> slot = holder;
    ValueGetterContext top(nullptr, type, slot, {}, getDefaultControllerContext());
    slot->collectMemoryUsageImpl(top, collector);
}

} // namespace Norix::DataObjects
