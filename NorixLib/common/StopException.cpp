/*
 * Turns a source position into the text of an Exception and throws it: "x" and 12 give "NORIX_STOP
 * @ x(12)", a null file an empty name.
 */
#include "NorixLib/base/StopException.h"

#include "NorixLib/common/Exception.h"
#include "NorixLib/string/String.h"
#include "NorixLib/string/StringBuilder.h"

namespace Norix::Detail {

void throwStopException(const char* file, int32_t line) {
    StringBuilder message;
    message.append(u"NORIX_STOP @ ");
    message.append(NarrowStringView(file != nullptr ? file : ""));
    message.append(u'(');
    message.append(int64_t(line));
    message.append(u')');
    throw Exception(message.str());
}

} // namespace Norix::Detail
