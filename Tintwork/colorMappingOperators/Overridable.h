#pragma once
// A setting the host may override: the user's value, the override and
// whether the override applies.

namespace Norix {

template <class T>
struct Overridable {
    T value{};
    T overrideValue{};
    bool isOverridden = false;

    const T& effective() const noexcept { return isOverridden ? overrideValue : value; }
    bool operator==(const Overridable&) const = default;
};

} // namespace Norix
