#pragma once
// A native value of any copyable type together with its type descriptor:
// one static descriptor per type copies and destroys the value, and the
// descriptor's dynamic type is the value's type identity. The value lives in
// its own norixMalloc block, so moving an Any hands over two pointers.

#include <new>
#include <typeinfo>
#include <utility>

#include "NorixLib/base/Allocator.h"

namespace Norix {

namespace Detail {
struct AnyBase {
    struct TypeDescriptor {
        virtual void* copy(const void* value) const = 0;
        virtual void destroy(void* value) const noexcept = 0;

    protected:
        ~TypeDescriptor() = default;
    };

    template <class T>
    struct TypeInfo final : TypeDescriptor {
        void* copy(const void* value) const override { return make(*static_cast<const T*>(value)); }
        void destroy(void* value) const noexcept override {
            static_cast<T*>(value)->~T();
            norixFreeNonNull(value);
        }
        template <class U>
        static void* make(U&& value) {
            void* block = norixMalloc(sizeof(T), alignof(T));
            try {
                return new (block) T(std::forward<U>(value));
            } catch (...) {
                norixFreeNonNull(block);
                throw;
            }
        }
        static const TypeInfo instance;
    };
};

template <class T>
const AnyBase::TypeInfo<T> AnyBase::TypeInfo<T>::instance{};
} // namespace Detail

class Any {
public:
    Any() noexcept = default;
    template <class T>
    static Any make(T value) {
        Any result;
        result.m_value = Detail::AnyBase::TypeInfo<T>::make(std::move(value));
        result.m_type = &Detail::AnyBase::TypeInfo<T>::instance;
        return result;
    }
    Any(const Any& other) : m_type(other.m_type), m_value(other.m_type ? other.m_type->copy(other.m_value) : nullptr) {}
    Any(Any&& other) noexcept
        : m_type(std::exchange(other.m_type, nullptr)), m_value(std::exchange(other.m_value, nullptr)) {}
    Any& operator=(Any other) noexcept {
        std::swap(m_type, other.m_type);
        std::swap(m_value, other.m_value);
        return *this;
    }
    ~Any() {
        if (m_type != nullptr) {
            m_type->destroy(m_value);
        }
    }

    bool hasValue() const noexcept { return m_type != nullptr; }
    const Detail::AnyBase::TypeDescriptor* getTypeDescriptor() const noexcept { return m_type; }
    /// The value when it is a T (the descriptor is T's), else null.
    template <class T>
    const T* get() const noexcept {
        if (m_type == nullptr || typeid(*m_type) != typeid(Detail::AnyBase::TypeInfo<T>)) {
            return nullptr;
        }
        return static_cast<const T*>(m_value);
    }

private:
    const Detail::AnyBase::TypeDescriptor* m_type = nullptr;
    void* m_value = nullptr;
};

} // namespace Norix
