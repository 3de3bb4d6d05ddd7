/*
 * Formats the message into the fixed text array under a CLocaleScope, cutting it to fit; a null
 * format or failed formatting leaves it empty.
 */
#include "znutils/core/ExceptionMsg.h"

#include <cstdio>

#include "znutils/core/CLocale.h"

namespace ZnUtils {

ExceptionMsg::ExceptionMsg(const char *format, ...) {
  text[0] = 0;
  if (!format)
    return;
  const CLocaleScope c;
  va_list args;
  va_start(args, format);
  if (std::vsnprintf(text, kTextSize, format, args) < 0)
    text[0] = 0;
  va_end(args);
}

} // namespace ZnUtils
