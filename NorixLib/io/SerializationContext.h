#pragma once
// Contexts attached to a serializer: objects that hand out decorators, the
// helpers a serializer needs that the data does not carry (loggers, savers
// and loaders of references, a container's data stream ...). A decorator is
// found by the type of the interface it implements.

#include <tuple>
#include <typeinfo>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Object.h"
#include "NorixLib/utility/TypeIndex.h"

namespace Norix {

namespace Detail {

/// std::type_info equality, with the common answer found inline: a lookup
/// compares the wanted interface with each context's, and the names of
/// different types mostly differ within their first characters.
inline bool isSameType(const std::type_info& a, const std::type_info& b) noexcept {
    const char* x = a.name();
    const char* y = b.name();
    if (x == y) {
        return true;
    }
    for (int i = 0; i < 24; ++i) {
        if (x[i] != y[i]) {
            return false;
        }
        if (x[i] == 0) {
            break;
        }
    }
    return a == b;
}

} // namespace Detail

class NORIX_API ISerializationContext : public Polymorphic {
public:
    /// The object implementing the interface `type`, or null.
    virtual void* findDecorator(TypeIndex type) = 0;
};

/// Offers non-owned objects as the listed interfaces; a request is answered
/// by the first listed interface of that type. Objects that are their own
/// decorator derive from the instance of their interface and pass `this`.
template <class... Interfaces>
class DecoratorWrapperContext : public ISerializationContext {
    static_assert(sizeof...(Interfaces) > 0);

public:
    explicit DecoratorWrapperContext(Interfaces*... objects) noexcept : m_objects(objects...) {}

    void* findDecorator(TypeIndex type) override {
        void* found = nullptr;
        std::apply([&](auto*... objects) { ((found = found ? found : match(type, objects)), ...); }, m_objects);
        return found;
    }

private:
    template <class I>
    static void* match(TypeIndex type, I* object) noexcept {
        return Detail::isSameType(type.getTypeInfo(), typeid(I)) ? static_cast<void*>(object) : nullptr;
    }

    std::tuple<Interfaces*...> m_objects;
};

} // namespace Norix
