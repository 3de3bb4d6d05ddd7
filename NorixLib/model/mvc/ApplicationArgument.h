#pragma once
// How an options type declares its command-line arguments: each property
// whose user data holds a Stack of ApplicationArgument under
// kApplicationArgumentKey becomes one argument per entry; an optional
// converter under kApplicationArgumentParserKey stores a value itself.

#include <cstdint>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/string/String.h"
#include "NorixLib/string/StringView.h"

namespace Norix {

class GenericPropertyAccessor;

enum class ApplicationArgumentKind : int32_t {
    Property = 0,    ///< takes a value
    List = 1,        ///< takes a value; each occurrence appends one element
    Switch = 2,      ///< no value; switches a bool on
    Counter = 3,     ///< no value; adds one to an integer
    ForcedValue = 4, ///< no value; stores the declared text
};

struct ApplicationArgument {
    /// Empty: derived from the property (list, bool, anything else).
    Optional<ApplicationArgumentKind> kind;
    /// The long name without "--"; empty: the property's name.
    Optional<String> name;
    Optional<char16_t> shortName;
    String description;
    bool required = false;
    /// The text a ForcedValue argument stores.
    Optional<String> forcedValue;
};

inline constexpr const char16_t* kApplicationArgumentKey = u"Pellam.ApplicationArgument";
inline constexpr const char16_t* kApplicationArgumentParserKey = u"Pellam.ApplicationArgumentParser";

/// A converter: stores the value text into the property itself and reports
/// a bad value by throwing ApplicationArgumentException.
using ApplicationArgumentParser = Function<void(StringView, GenericPropertyAccessor&)>;

/// Every command-line error inside the parser; its message becomes the
/// error text of the parse.
class NORIX_API ApplicationArgumentException : public Exception {
public:
    explicit ApplicationArgumentException(const String& message) : Exception(message) {}
    explicit ApplicationArgumentException(const char16_t* message) : Exception(message) {}
};

} // namespace Norix
