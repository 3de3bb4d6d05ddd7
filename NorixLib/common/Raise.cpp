// Definitions of the failure raisers that layers under common/ declare
// (base/Raise.h, base/StopException.h, base/Optional.h, string/StringUtils.h):
// they build the exceptions those layers cannot name.

#include "NorixLib/base/Optional.h"
#include "NorixLib/base/Raise.h"
#include "NorixLib/base/StopException.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/string/String.h"
#include "NorixLib/string/StringBuilder.h"
#include "NorixLib/string/StringUtils.h"

namespace Norix {

namespace Detail {

void raiseException(const char16_t* message) {
    throw Exception(message);
}

void raiseBadAlloc(uint64_t bytes) {
    throw BadAlloc(bytes);
}

void throwStopException(const char* file, int32_t line) {
    StringBuilder message;
    message.append(u"NORIX_STOP @ ");
    message.append(NarrowStringView(file != nullptr ? file : ""));
    message.append(u'(');
    message.append(int64_t(line));
    message.append(u')');
    throw Exception(message.str());
}

void throwBadOptionalAccess() {
    throw Exception(u"bad_optional_access");
}

void throwUnexpected(const String& text) {
    throw Exception(text);
}

} // namespace Detail

namespace Str {

void throwReadExportedStringException(const String& text) {
    throw Exception(text);
}

} // namespace Str

} // namespace Norix
