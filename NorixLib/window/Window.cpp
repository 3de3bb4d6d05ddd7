/*
 * Keeps two process-wide lists for the headless windows: top-level windows with the thread that
 * made them, and class names with their module. A TopLevelWindow enters its address on
 * construction and removes it on destruction, and the window queries read that list. Each list has
 * its own mutex, held for the whole lookup or change. Child windows are owned by their parent and
 * do not enter the list.
 */
#include "NorixLib/window/Window.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "NorixLib/thread/ThreadUtils.h"

namespace Norix::WinApi {
namespace {

struct Registry {
    std::mutex mutex;
    std::vector<std::pair<uint32_t, WindowHandle>> windows;
};

// Made on first use, inside the first TopLevelWindow constructor at the latest, so it also
// outlives windows with static storage.
Registry& registry() {
    static Registry instance;
    return instance;
}

struct ClassRegistry {
    std::mutex mutex;
    std::vector<std::pair<const void*, String>> classes;
};

ClassRegistry& classRegistry() {
    static ClassRegistry instance;
    return instance;
}

} // namespace

bool Window::enable(bool on) {
    // Read before the assignment, since the result describes the old state: enabling a disabled
    // window twice returns true, then false.
    bool wasDisabled = !enabled;
    enabled = on;
    return wasDisabled;
}

// The returned reference survives later additions, because the vector moves only the owning
// pointers and not the windows.
Window& Window::addChild(int32_t childId, StringView childClass, uint32_t childStyle) {
    auto child = std::make_unique<Window>();
    child->id = childId;
    child->className = String(childClass);
    child->style = childStyle;
    child->parent = this;
    children.push_back(std::move(child));
    return *children.back();
}

// Searches direct children only; with duplicate ids the first one added wins.
WindowHandle Window::getItem(int32_t childId) const {
    for (const auto& child : children) {
        if (child->id == childId) {
            return child.get();
        }
    }
    return nullptr;
}

TopLevelWindow::TopLevelWindow(StringView className) {
    m_window.className = String(className);
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.windows.emplace_back(getThreadId(), &m_window);
}

TopLevelWindow::~TopLevelWindow() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Runs before m_window is destroyed, so the list does not keep a pointer to a dead window.
    std::erase_if(r.windows, [this](const auto& entry) { return entry.second == &m_window; });
}

bool registerWindowClass(const void* module, StringView name) {
    ClassRegistry& r = classRegistry();
    std::lock_guard lock(r.mutex);
    for (const auto& [owner, taken] : r.classes) {
        // Names clash regardless of case, but only within one module; another module may take the
        // same name.
        if (owner == module && StringView::equalsCi(taken, name)) {
            return false;
        }
    }
    r.classes.emplace_back(module, String(name));
    return true;
}

void unregisterWindowClass(const void* module, StringView name) {
    ClassRegistry& r = classRegistry();
    std::lock_guard lock(r.mutex);
    std::erase_if(r.classes, [&](const auto& entry) { return entry.first == module && StringView::equalsCi(entry.second, name); });
}

bool isWindowClassRegistered(const void* module, StringView name) {
    ClassRegistry& r = classRegistry();
    std::lock_guard lock(r.mutex);
    return std::any_of(r.classes.begin(), r.classes.end(), [&](const auto& entry) {
        return entry.first == module && StringView::equalsCi(entry.second, name);
    });
}

bool isWindow(WindowHandle window) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Compares addresses without dereferencing the handle. A child's handle gives false.
    return std::any_of(r.windows.begin(), r.windows.end(), [window](const auto& entry) { return entry.second == window; });
}

// Returns a copy, and the lock ends with the call, so the caller must make sure the windows still
// exist when it uses them.
std::vector<WindowHandle> getThreadWindows(uint32_t threadId) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::vector<WindowHandle> result;
    for (const auto& [thread, window] : r.windows) {
        if (thread == threadId) {
            result.push_back(window);
        }
    }
    return result;
}

} // namespace Norix::WinApi
