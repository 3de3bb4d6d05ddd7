/*
 * Gives a view a simple holder to read from and to keep alive. The constructor first insists on
 * the exact definition object, then shares the value's own simple holder, or for an object value
 * stores the data into a fresh one; other holders end in an exception.
 */
#include "NorixLib/model/dataObjects/values/SharedView.h"

#include <typeinfo>

#include "NorixLib/common/Exception.h"
#include "NorixLib/model/dataObjects/values/ObjectValueHolder.h"

namespace Norix::DataObjects {

SharedViewBase::SharedViewBase(const ValueObject& value, const SharedPtr<TypeDefinition>& type) {
    // An invalid value has no type (and no holder) to be viewed as.
    if (value.getType().get() != type.get() || !type) {
        TypeDefinition::throwIncompatibleTypesException(value.getType().get(), type.get());
    }
    const SharedPtr<IValueHolder> holder = value.getHolder();
    if (dynamic_cast<const SimpleValueHolder*>(holder.get()) != nullptr) {
        // This shares ownership with `holder`, so a later write to the value finds it shared and
        // clones it.
        m_holder = SharedPtr<SimpleValueHolder>(holder, static_cast<SimpleValueHolder*>(holder.get()));
    } else if (dynamic_cast<const ObjectValueHolder*>(holder.get()) != nullptr) {
        auto copy = makeSharedPtr<SimpleValueHolder>(*type, nullptr);
        value.storeValue({type.get(), copy->getMutableData()});
        m_holder = std::move(copy);
    } else {
        const IValueHolder& other = *holder;
        throw Exception(String(u"Unable to provide view of values which are not simple (got ") +
                        TypeIndex(typeid(other)).getName().view().quoted() + u").");
    }
}

} // namespace Norix::DataObjects
