/*
 * Registers one start-up item per table row, still without functions, in a static initialiser of
 * early priority, and records the list index each item got. Each provision then finds its item
 * through that index and writes its owner's functions into the entry in place.
 */
#include "NorixLib/common/StartupTable.h"

#include <iterator>

#include "NorixLib/base/StopException.h"
#include "NorixLib/common/Lib.h"

namespace Norix::Detail {
namespace {

// A new table row also needs another -1 in g_itemIndex: elements left out become 0, which the
// check for unregistered rows accepts as an index.
constexpr int32_t kItemCount = int32_t(std::size(kStartupItemTable));

static_assert([] {
    for (int32_t i = 0; i < kItemCount; ++i)
        if (int32_t(kStartupItemTable[i].id) != i)
            return false;
    return true;
}(), "the rows of kStartupItemTable follow the order of StartupItemId");

// Where each item landed in Lib's list; -1 until registered.
int32_t g_itemIndex[kItemCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

struct RegisterStartupItems {
    RegisterStartupItems() {
        for (int32_t i = 0; i < kItemCount; ++i) {
            // Taken before the call, since the size is then the index the appended item will get.
            g_itemIndex[i] = Lib::getStartupItems().size();
            Lib::registerStartupItem({}, {}, kStartupItemTable[i].name);
        }
    }
};

// After the processor check and the allocator's reserve, before the
// initialisers of default priority, among them every provision.
__attribute__((init_priority(110))) RegisterStartupItems g_registerStartupItems;

} // namespace

StartupProvision::StartupProvision(StartupItemId item, StartupFunction start, StartupFunction stop) {
    const int32_t row = int32_t(item);
    if (row < 0 || row >= kItemCount || g_itemIndex[row] < 0 || (start == nullptr && stop == nullptr)) {
        throwStopException("common/StartupTable", __LINE__);
    }
    Lib::StartupItem& entry = Lib::getStartupItems()[g_itemIndex[row]];
    // An entry with either function set was provided before.
    if (entry.start || entry.stop) {
        throwStopException("common/StartupTable", __LINE__);
    }
    if (start != nullptr)
        entry.start = Function<void()>(start);
    if (stop != nullptr)
        entry.stop = Function<void()>(stop);
}

} // namespace Norix::Detail
