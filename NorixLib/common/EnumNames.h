#pragma once
// Name tables of enumerations: the first item whose value (or name, compared
// without regard to case) matches wins.

#include <cstdint>

#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/string/StringView.h"

namespace Norix {

struct GenericEnumItem {
    int64_t value;
    StringView name;
};

namespace Detail {

NORIX_API Optional<StringView> toString(int64_t value, ArrayView<const GenericEnumItem> items) noexcept;
NORIX_API Optional<int64_t> fromString(StringView name, ArrayView<const GenericEnumItem> items) noexcept;

} // namespace Detail
} // namespace Norix
