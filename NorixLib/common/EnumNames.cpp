/*
 * Translates between enumeration values and their names by scanning the caller's table from the
 * front; an empty table or an entry that is not found gives NONE.
 */
#include "NorixLib/common/EnumNames.h"

namespace Norix::Detail {

Optional<StringView> toString(int64_t value, ArrayView<const GenericEnumItem> items) noexcept {
    for (const GenericEnumItem& item : items) {
        if (item.value == value) {
            return item.name;
        }
    }
    return NONE;
}

Optional<int64_t> fromString(StringView name, ArrayView<const GenericEnumItem> items) noexcept {
    for (const GenericEnumItem& item : items) {
        if (StringView::equalsCi(item.name, name)) {
            return item.value;
        }
    }
    return NONE;
}

} // namespace Norix::Detail
