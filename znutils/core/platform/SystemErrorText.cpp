// System error texts: errno values and strerror stand in for the Windows
// error table.
#include <cstring>

#include "znutils/core/Format.h"

namespace ZnUtils {

CharString getSystemErrorText(uint32_t code) {
  if (code == 0)
    return CharString();
  char message[256];
  message[0] = 0;
  // The GNU strerror_r returns the text (possibly not in our buffer).
  const char *text = strerror_r(static_cast<int>(code), message, sizeof(message));
  char result[320];
  snprintfChecked(result, sizeof(result), "(%lu) %s", static_cast<unsigned long>(code), text ? text : "");
  return CharString(result);
}

} // namespace ZnUtils
