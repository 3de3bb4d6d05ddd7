#pragma once
// Library-internal: the user's default locale, or the classic one when the
// environment names a locale that cannot be made.

#include <locale>

namespace Norix::Detail {

const std::locale& userLocaleOrClassic();

} // namespace Norix::Detail
