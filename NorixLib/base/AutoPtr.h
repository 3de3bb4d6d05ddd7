/*
 * Moving nulls the source and copying is deleted, so the pointer has one owner at a time. The
 * destructor and move assignment both end in reset, which skips the deleter for null.
 */
#pragma once
// Unique ownership: one pointer, handed to the deleter on reset or destruction.

#include <type_traits>
#include <utility>

namespace Norix {

namespace Detail {
/// Deletes through the (virtual) destructor; Object-derived classes free
/// through their class-level deallocation, i.e. norixFree.
struct DefaultDeleter {
    template <class T>
    void operator()(T* p) const noexcept {
        // Deleting an incomplete type could skip its destructor, so a mere forward declaration of
        // T stops compilation here.
        static_assert(sizeof(T) > 0, "cannot delete an incomplete type");
        delete p;
    }
};
} // namespace Detail

template <class T, class Deleter = Detail::DefaultDeleter>
class AutoPtr {
public:
    AutoPtr() noexcept = default;
    AutoPtr(std::nullptr_t) noexcept {}
    explicit AutoPtr(T* p) noexcept : m_ptr(p) {}
    AutoPtr(AutoPtr&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
    // Lets an AutoPtr to a derived class become one to its base. The object is later deleted as a
    // T, so DefaultDeleter then needs a virtual destructor in T.
    template <class U>
        requires std::is_convertible_v<U*, T*>
    AutoPtr(AutoPtr<U, Deleter>&& other) noexcept : m_ptr(other.release()) {}
    AutoPtr(const AutoPtr&) = delete;
    AutoPtr& operator=(const AutoPtr&) = delete;
    AutoPtr& operator=(AutoPtr&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    ~AutoPtr() { reset(); }

    void reset(T* p = nullptr) noexcept {
        // The new pointer is stored before the old object is deleted, so a destructor that reaches
        // back to this AutoPtr does not find the dying object.
        T* old = std::exchange(m_ptr, p);
        if (old != nullptr) {
            Deleter()(old);
        }
    }
    [[nodiscard]] T* release() noexcept { return std::exchange(m_ptr, nullptr); }
    T* get() const noexcept { return m_ptr; }
    T& operator*() const noexcept { return *m_ptr; }
    T* operator->() const noexcept { return m_ptr; }
    explicit operator bool() const noexcept { return m_ptr != nullptr; }

private:
    T* m_ptr = nullptr;
};

template <class T, class... Args>
AutoPtr<T> makeAutoPtr(Args&&... args) {
    return AutoPtr<T>(new T(std::forward<Args>(args)...));
}

} // namespace Norix
