#pragma once
// Absolute URLs split into protocol, host, port, path and query, and
// percent-encoding of text.

#include <cstdint>

#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Flags.h"
#include "NorixLib/string/String.h"

namespace Norix {

struct ParsedUrl {
    String protocol; ///< lower case
    String host;     ///< lower case
    String path;     ///< without its leading "/"
    String query;    ///< without its leading "?"
    uint16_t port = 0;
};

enum class UrlEncode : uint32_t { SpaceAsPlus = 1 };

/// "Malformed URL", or the unknown-protocol text when no port can be found.
NORIX_API Expected<ParsedUrl, String> parseUrl(const String& url);
/// Letters, digits and "-._~" stay; a space may become "+"; every other UTF-8
/// byte becomes "%" and two lower-case hexadecimal digits.
NORIX_API String urlEncode(StringView text, Flags<UrlEncode> flags);

} // namespace Norix
