#pragma once
// Callable of a signature: a shared callable object (copies share captured
// state) or a plain function pointer (no allocation). An empty Function must
// not be called; test it first.

#include <exception>
#include <type_traits>
#include <utility>

#include "NorixLib/base/SharedPtr.h"

namespace Norix {

template <class Signature>
class Function;

namespace Detail {

template <class Signature>
class IWrapperFunction;

template <class R, class... Args>
class IWrapperFunction<R(Args...)> : public Polymorphic {
public:
    virtual R invoke(Args... args) = 0;
};

template <class Callable, class Signature>
class WrapperFunction;

template <class Callable, class R, class... Args>
class WrapperFunction<Callable, R(Args...)> final : public IWrapperFunction<R(Args...)> {
public:
    template <class C>
    explicit WrapperFunction(C&& callable) : m_callable(std::forward<C>(callable)) {}
    R invoke(Args... args) override {
        if constexpr (std::is_void_v<R>) {
            m_callable(std::forward<Args>(args)...);
        } else {
            return m_callable(std::forward<Args>(args)...);
        }
    }

private:
    Callable m_callable;
};

} // namespace Detail

template <class R, class... Args>
class Function<R(Args...)> {
public:
    using PlainFunction = R (*)(Args...);

    Function() noexcept = default;
    Function(std::nullptr_t) noexcept {}
    Function(PlainFunction function) noexcept : m_plain(function) {}
    template <class Callable>
        requires(!std::is_same_v<std::remove_cvref_t<Callable>, Function> &&
                 !std::is_convertible_v<Callable, PlainFunction> && std::is_invocable_r_v<R, Callable&, Args...>)
    Function(Callable&& callable)
        : m_callable(makeSharedPtr<Detail::WrapperFunction<std::decay_t<Callable>, R(Args...)>>(
              std::forward<Callable>(callable))) {}
    template <class Callable>
        requires(!std::is_same_v<std::remove_cvref_t<Callable>, Function> &&
                 std::is_convertible_v<Callable, PlainFunction> && !std::is_pointer_v<std::decay_t<Callable>>)
    Function(Callable&& callable) noexcept : m_plain(static_cast<PlainFunction>(callable)) {}

    Function(const Function&) = default;
    // Moving takes the shared callable and copies the plain pointer, so a
    // moved-from Function that held a plain pointer stays callable.
    Function(Function&& other) noexcept : m_callable(std::move(other.m_callable)), m_plain(other.m_plain) {}
    Function& operator=(const Function&) = default;
    Function& operator=(Function&& other) noexcept {
        m_callable = std::move(other.m_callable);
        m_plain = other.m_plain;
        return *this;
    }

    R operator()(Args... args) const {
        if (m_plain != nullptr) {
            return m_plain(std::forward<Args>(args)...);
        }
        return m_callable->invoke(std::forward<Args>(args)...);
    }

    /// Calls the Function; on an exception stores the first one caught into
    /// `firstException` (later ones do not replace it) and returns false.
    bool invokeCatching(std::exception_ptr& firstException, Args... args) const {
        try {
            (*this)(std::forward<Args>(args)...);
            return true;
        } catch (...) {
            if (!firstException) {
                firstException = std::current_exception();
            }
            return false;
        }
    }

    explicit operator bool() const noexcept { return m_plain != nullptr || m_callable; }
    PlainFunction plainFunction() const noexcept { return m_plain; }
    /// The shared callable object (null for plain pointers); copies share it.
    Detail::IWrapperFunction<R(Args...)>* callableObject() const noexcept { return m_callable.get(); }

private:
    SharedPtr<Detail::IWrapperFunction<R(Args...)>> m_callable;
    PlainFunction m_plain = nullptr;
};

} // namespace Norix
