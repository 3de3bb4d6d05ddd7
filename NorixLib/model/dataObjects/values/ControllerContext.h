#pragma once
// The outside information a value access needs to evaluate controlled
// values (a time, evaluation settings): a set of decorators found by their
// type. A context may be derived from another and then sees its parent's
// decorators behind its own. Copies of a context are the same context.

#include <typeinfo>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Object.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/utility/TypeIndex.h"

namespace Norix::DataObjects {

class NORIX_API ControllerContext {
public:
    class IDecorator : public Polymorphic {};
    struct Impl;

    /// A root context without decorators.
    ControllerContext();
    ~ControllerContext();
    ControllerContext(const ControllerContext& other) noexcept;
    ControllerContext& operator=(const ControllerContext& other) noexcept;

    void addDecorator(SharedPtr<IDecorator> decorator);
    /// Removes the first own decorator that is this very object.
    void removeDecorator(const SharedPtr<IDecorator>& decorator);
    /// The own decorators, in the order they were added.
    Stack<SharedPtr<IDecorator>> getDecorators() const;
    ControllerContext makeDerivedContext() const;

    /// The first own decorator that is a T, else the parent's; null when
    /// none. The result keeps the decorator alive while it is used, also
    /// when another thread removes it from the context meanwhile.
    template <class T>
    SharedPtr<const T> getDecorator() const {
        SharedPtr<const IDecorator> found = getDecoratorImpl(
            TypeIndex::of<T>(), [](const IDecorator* decorator) { return dynamic_cast<const T*>(decorator) != nullptr; });
        return SharedPtr<const T>(found, static_cast<const T*>(found.get()));
    }

private:
    explicit ControllerContext(SharedPtr<Impl> impl) noexcept;
    SharedPtr<const IDecorator> getDecoratorImpl(TypeIndex type, bool (*test)(const IDecorator*)) const;

    SharedPtr<Impl> m_impl;
};

} // namespace Norix::DataObjects
