#pragma once
// The two access scopes through which every read and write reaches a
// holder. They live on the stack of the access. At its end a getter scope
// hands its flags to its parent; a setter scope puts its saved holder back
// into the slot when its own scope is unwinding, or when it has a parent
// and reported no change, and then hands its flags on. "Unwinding" compares
// the thread's uncaught-exception count with the one at construction, so a
// write made from a destructor during some other unwinding still commits.

#include <cstdint>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/model/dataObjects/types/PropertyPath.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"

namespace Norix::DataObjects {

class ControllerContext;
class EvaluationNode;
class IControllerLoader;
class IControllerSaver;
class IValueHolder;
class IValueValidator;
class ObserverLists;

enum ContextFlag : uint8_t { Read = 1, Changed = 2 };

class NORIX_API ValueGetterContext {
public:
    ValueGetterContext(ValueGetterContext* parent, const SharedPtr<TypeDefinition>& valueType,
                       SharedPtr<IValueHolder>& holderSlot, PropertyPath::Elements path,
                       const ControllerContext& controllerContext, uint8_t flags = 0,
                       EvaluationNode* evaluationNode = nullptr) noexcept;
    ValueGetterContext(const ValueGetterContext&) = delete;
    ValueGetterContext& operator=(const ValueGetterContext&) = delete;
    virtual ~ValueGetterContext();

    bool hasFlag(ContextFlag flag) const noexcept { return (flags & flag) != 0; }
    void setFlag(ContextFlag flag) noexcept { flags = uint8_t(flags | flag); }
    void clearFlag(ContextFlag flag) noexcept { flags = uint8_t(flags & ~flag); }
    /// The path without its first element.
    PropertyPath::Elements restOfPath() const noexcept {
        return path.size() > 0 ? PropertyPath::Elements(path.data() + 1, path.size() - 1) : path;
    }

    ValueGetterContext* parent;
    const SharedPtr<TypeDefinition>& valueType;
    SharedPtr<IValueHolder>& holderSlot;
    PropertyPath::Elements path;
    const ControllerContext& controllerContext;
    const IControllerSaver* controllerSaver = nullptr;
    uint8_t flags;
    EvaluationNode* evaluationNode;

protected:
    bool isUnwinding() const noexcept;

private:
    friend class ValueSetterContext;

    int m_uncaughtAtStart;
    /// This scope is a ValueSetterContext (its children find their setter
    /// parent without a cast).
    bool m_setterScope = false;
};

class NORIX_API ValueSetterContext : public ValueGetterContext {
public:
    ValueSetterContext(ValueGetterContext* parent, const SharedPtr<TypeDefinition>& valueType,
                       SharedPtr<IValueHolder>& holderSlot, PropertyPath::Elements path,
                       const ControllerContext& controllerContext, const IValueValidator* validator = nullptr,
                       EvaluationNode* evaluationNode = nullptr);
    ~ValueSetterContext() override;

    /// Installs `holder` in the slot and reports a change, unless it is the
    /// holder already there.
    void replaceHolder(SharedPtr<IValueHolder> holder);
    /// Copy-on-write: clones the slot's holder when it is shared beyond the
    /// slot and this context's saved reference (no change is reported).
    void makeHolderUnique();
    /// Strong references to the slot's holder, and the part of them that
    /// this context accounts for (the slot and the saved holder).
    bool isHolderUnique() const noexcept;

    SharedPtr<IValueHolder> savedHolder;
    SharedPtr<IValueHolder> previousHolder;
    ObserverLists* observers = nullptr;
    const IValueValidator* validator;
    const IControllerLoader* controllerLoader = nullptr;
};

} // namespace Norix::DataObjects
