#pragma once
// Read access to the data of a value object as one value of a known type,
// sharing the value's simple holder (no copy) and keeping it alive. Holders
// are copy-on-write, so what a view shows never changes. An object value is
// copied once into a simple holder of its own.

#include "NorixLib/base/Export.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/model/dataObjects/values/SimpleValueHolder.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"

namespace Norix::DataObjects {

class NORIX_API SharedViewBase {
public:
    /// `type` must be the value's own definition object.
    SharedViewBase(const ValueObject& value, const SharedPtr<TypeDefinition>& type);

protected:
    const void* getValuePtr() const noexcept { return m_holder->getData(); }

private:
    SharedPtr<SimpleValueHolder> m_holder;
};

template <class T>
class SharedView : public SharedViewBase {
public:
    SharedView(const ValueObject& value, const SharedPtr<TypeDefinition>& type)
        : SharedViewBase(value, type), m_value(static_cast<const T*>(getValuePtr())) {}

    const T& operator*() const noexcept { return *m_value; }
    const T* operator->() const noexcept { return m_value; }
    const T* get() const noexcept { return m_value; }

private:
    const T* m_value;
};

} // namespace Norix::DataObjects
