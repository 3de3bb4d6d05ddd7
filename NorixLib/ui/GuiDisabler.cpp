/*
 * Switches off the main thread's enabled windows on construction and remembers them, so that
 * destruction or an earlier explicit call restores only those.
 */
#include "NorixLib/ui/GuiDisabler.h"

#include "NorixLib/thread/ThreadUtils.h"
#include "NorixLib/utility/Profiling.h"

namespace Norix {

GuiDisabler::GuiDisabler() {
    NORIX_TRACE_ELAPSED_TIME(nullptr, 1000);
    for (WinApi::WindowHandle window : WinApi::getThreadWindows(getMainThreadId())) {
        if (!window->enable(false)) { // it was enabled before
            m_disabled.push_back(window);
        }
    }
}

GuiDisabler::~GuiDisabler() { reenableWindows(); }

void GuiDisabler::reenableWindows() {
    for (WinApi::WindowHandle window : m_disabled) {
        if (WinApi::isWindow(window)) { // it may have been closed meanwhile
            window->enable(true);
        }
    }
    // Emptying the list keeps the destructor from enabling windows again after an explicit call.
    m_disabled.clear();
}

} // namespace Norix
