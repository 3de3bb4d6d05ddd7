#pragma once
// Non-owning handles of a thread and of a message window, copied freely.

#include <cstdint>

namespace Norix {

namespace Platform {
struct ThreadRecord;
}

struct ThreadHandle {
    Platform::ThreadRecord* native = nullptr;
    explicit operator bool() const { return native != nullptr; }
    bool operator==(const ThreadHandle&) const = default;
};

struct WindowHandle {
    uintptr_t native = 0;
    explicit operator bool() const { return native != 0; }
    bool operator==(const WindowHandle&) const = default;
};

} // namespace Norix
