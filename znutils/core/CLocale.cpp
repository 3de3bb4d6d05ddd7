#include "znutils/core/CLocale.h"

#include <clocale>
#include <locale.h>

namespace ZnUtils {

namespace {

locale_t cLocale() {
  // Made once and kept for the life of the process; "C" always exists.
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return locale;
}

} // namespace

CLocaleScope::CLocaleScope() : previous_(cLocale() != locale_t(0) ? uselocale(cLocale()) : locale_t(0)) {}

CLocaleScope::~CLocaleScope() {
  if (previous_ != nullptr)
    uselocale(static_cast<locale_t>(previous_));
}

} // namespace ZnUtils
