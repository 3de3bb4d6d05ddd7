/*
 * Appends one named item without functions per table row while the library loads, then lets each
 * StartupProvision put its owner's functions into its item. The two halves meet in g_itemIndex,
 * which the append loop writes and the provisions read, so the loop has to run first.
 */
#include "Tintwork/StartupTable.h"

#include <iterator>

#include "NorixLib/base/StopException.h"
#include "Tintwork/StartupItems.h"

namespace Norix::Tintwork::Detail {
namespace {

constexpr int32_t kItemCount = int32_t(std::size(kStartupItemTable));

// A provision uses its id as the row number, so a row out of order would give its functions to an
// item of another name.
static_assert([] {
    for (int32_t i = 0; i < kItemCount; ++i)
        if (int32_t(kStartupItemTable[i].id) != i)
            return false;
    return true;
}(), "the rows of kStartupItemTable follow the order of StartupItemId");

// Where each item landed in the list; -1 until added.
int32_t g_itemIndex[kItemCount] = {-1, -1};

struct AddStartupItems {
    AddStartupItems() {
        for (int32_t i = 0; i < kItemCount; ++i) {
            g_itemIndex[i] = getStartupItems().size();
            addStartupItem({}, {}, kStartupItemTable[i].name);
        }
    }
};

// Before the initialisers of default priority, among them every provision.
__attribute__((init_priority(110))) AddStartupItems g_addStartupItems;

} // namespace

StartupProvision::StartupProvision(StartupItemId item, StartupFunction start, StartupFunction stop) {
    const int32_t row = int32_t(item);
    // An index still at -1 means the provision ran before the rows were appended.
    if (row < 0 || row >= kItemCount || g_itemIndex[row] < 0 || (start == nullptr && stop == nullptr)) {
        Norix::Detail::throwStopException("Tintwork/StartupTable", __LINE__);
    }
    StartupItem& entry = getStartupItems()[g_itemIndex[row]];
    if (entry.start || entry.stop) {
        Norix::Detail::throwStopException("Tintwork/StartupTable", __LINE__);
    }
    if (start != nullptr)
        entry.start = Function<void()>(start);
    if (stop != nullptr)
        entry.stop = Function<void()>(stop);
}

} // namespace Norix::Tintwork::Detail
