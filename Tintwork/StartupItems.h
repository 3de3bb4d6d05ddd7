#pragma once
// The start-up list of the library (internal): items are appended by static
// initialisers while the library loads and never removed.

#include "NorixLib/base/Function.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/string/StringView.h"

namespace Norix::Tintwork {

struct StartupItem {
    Function<void()> start;  ///< may be empty
    Function<void()> stop;   ///< may be empty
    StringView name;         ///< a static text, never copied
};

/// The list, created on first use, destroyed when the library unloads.
Stack<StartupItem>& getStartupItems();

/// Appends an item; called from static initialisers only.
void addStartupItem(Function<void()> start, Function<void()> stop, StringView name);

} // namespace Norix::Tintwork
