#pragma once
// The message of the library exception an action throws, for tests that
// compare error texts.

#include <functional>
#include <string>

#include "NorixLib/common/Exception.h"

namespace NorixTest {

/// The exception's text, or "no error" when the action returns.
inline std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Norix::Exception& e) {
        return e.what();
    }
    return "no error";
}

} // namespace NorixTest
