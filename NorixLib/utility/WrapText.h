#pragma once
// Word wrapping of text to a width, with an indent before every line.

#include "NorixLib/base/Export.h"
#include "NorixLib/string/String.h"

namespace Norix {

/// Words (split at white space) are joined by one space while they fit the
/// width (the indent not counted); a longer word stands alone on its line.
/// A line feed directly after a word is kept (several count as one); other
/// white space before a line feed drops it.
NORIX_API String wrapText(const String& text, int width, const String& indent);
NORIX_API String wrapText(const String& text, int width);

} // namespace Norix
