#pragma once
// Disables the main thread's top-level windows for the duration of a long
// operation and enables again exactly those it disabled.

#include <vector>

#include "NorixLib/base/Export.h"
#include "NorixLib/window/Window.h"

namespace Norix {

class NORIX_API GuiDisabler {
public:
    GuiDisabler();
    ~GuiDisabler();
    GuiDisabler(const GuiDisabler&) = delete;
    GuiDisabler& operator=(const GuiDisabler&) = delete;

    /// Enables the recorded windows, in order, and forgets them.
    void reenableWindows();

private:
    std::vector<WinApi::WindowHandle> m_disabled;
};

} // namespace Norix
