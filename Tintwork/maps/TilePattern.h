#pragma once
// The rows of the tile map's brick bonds: the ten presets and custom pattern
// strings ("offset height width width ... | ..."), their parsing and extent.

#include <cstdint>
#include <type_traits>

#include "NorixLib/base/Array.h"
#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/string/String.h"
#include "NorixLib/utility/Curve.h"
#include "Tintwork/Export.h"

namespace Norix {

/// Item values as registered (StackBond is registered first, value 1).
enum class PatternType : int32_t {
    StretcherBond = 0,
    StackBond = 1,
    FlemishStretcherBond = 2,
    CommonBond = 3,
    FlemishBond = 4,
    MonkBond = 5,
    FlemishGardenWallBond = 6,
    EnglishBond = 7,
    EnglishCrossBond = 8,
    DoubleEnglishCrossBond = 9,
    CustomPattern = 10,
};

/// One row: sideways shift and tile widths in horizontal pitches, height in
/// vertical pitches.
struct PatternRow {
    float offset = 0.0f;
    Stack<float> widths;
    float height = 0.0f;
};

struct TilePattern {
    Stack<float> rowHeights;
    Stack<PatternRow> rows;
};

/// The preset text of a type (the custom text for CustomPattern); a value
/// outside 0-10 raises the stop exception.
TINTWORK_API String patternString(PatternType type, const String& customPattern);
/// Rows of a pattern text, or the text of the first row that failed, as split.
TINTWORK_API Expected<Stack<PatternRow>, String> parsePatternRows(const String& text);
/// The type's rows, falling back to StretcherBond when they do not parse.
TINTWORK_API TilePattern resolvePattern(PatternType type, const String& customPattern);
/// (largest sum of widths of a row, sum of the row heights).
TINTWORK_API Vector2 patternExtent(const TilePattern& pattern);

// The tile map's exported checks; the map entity's static members of the
// same names will forward here.
namespace TileMapPatterns {
/// True when the text parses as a pattern, else the failing row's text.
TINTWORK_API Expected<std::true_type, String> parsePatternString(const String& text);
/// The resolved pattern's extent in tile units (W, H).
TINTWORK_API Vector2 getGapCount(PatternType type, const String& customPattern);
} // namespace TileMapPatterns

} // namespace Norix
