/*
 * Turns the text of a brick bond into rows of numbers and measures the block they make. A pattern
 * type selects a text, the text is split at "|", and each piece is read as an offset, a height and
 * one or more widths. resolvePattern joins these steps and getGapCount measures its result. A
 * custom text that does not parse is reported by parsePatternString, but resolvePattern replaces
 * it with the first preset.
 */
#include "Tintwork/maps/TilePattern.h"

#include <algorithm>

#include "NorixLib/base/StopException.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/io/SimpleTextSerialization.h"

namespace Norix {
namespace {

// Indexed directly by the PatternType value, so the order here must follow the enumeration.
// CustomPattern (10) has no entry.
constexpr const char16_t* kPresets[] = {
    u"0. 1. 1. | 0.5 1. 1.",                                           // StretcherBond
    u"0. 1. 1.",                                                        // StackBond
    u"0.75 1. 0.5 1. | 0.5 1. 1. | 0. 1. 1. | 0.5 1. 1. | 0. 1. 1.",   // FlemishStretcherBond
    u"0.25 1. 0.5 | 0.5 1. 1. | 0. 1. 1. | 0.5 1. 1. | 0. 1. 1.",       // CommonBond
    u"0. 1. 1. 0.5 | 0.75 1. 1. 0.5",                                   // FlemishBond
    u"0. 1. 1. 1. 1. 0.5 | 1.25 1. 1. 1. 0.5",                         // MonkBond
    u"0. 1. 1. 1. 1. 0.5 | 1.75 1. 1. 1. 1. 0.5",                      // FlemishGardenWallBond
    u"0.25 1. 0.5 | 0. 1. 1.",                                          // EnglishBond
    u"0. 1. 1. | 0.25 1. .5 | 0.5 1. 1. | 0.75 1. 0.5",                 // EnglishCrossBond
    u"0. 1. .5 | 0.25 1. .5 | 0.5 1. 1. | 0.75 1. 1.",                  // DoubleEnglishCrossBond
};

float readFloat(SimpleTextDeserializer& in) { return float(in.deserializeFloat(4)); }

} // namespace

String patternString(PatternType type, const String& customPattern) {
    const int32_t index = int32_t(type);
    if (type == PatternType::CustomPattern) {
        return customPattern;
    }
    // CustomPattern has already returned, so the values that pass this test are 0 to 9, one for
    // each preset.
    if (index < 0 || index > 10) {
        Detail::throwStopException("Tintwork/maps/TileMap", 761);
    }
    return String(kPresets[index]);
}

Expected<Stack<PatternRow>, String> parsePatternRows(const String& text) {
    Stack<PatternRow> rows;
    for (const StringView part : StringView(text).explode(u"|", StringView::ExplodeMode::SkipEmpty)) {
        const String row(part);
        try {
            SimpleTextDeserializer in(row);
            PatternRow parsed;
            parsed.offset = readFloat(in);
            parsed.height = readFloat(in);
            // Read without asking hasMoreData first: one width is as mandatory as the offset and
            // height, and only further widths are optional.
            parsed.widths.add(readFloat(in));
            while (in.hasMoreData()) {
                parsed.widths.add(readFloat(in));
            }
            rows.add(std::move(parsed));
        } catch (const Exception&) {
            // One bad row discards the rows read before it; the caller gets that row's text alone.
            return Unexpected(row);
        }
    }
    return rows;
}

TilePattern resolvePattern(PatternType type, const String& customPattern) {
    Expected<Stack<PatternRow>, String> rows = parsePatternRows(patternString(type, customPattern));
    // Only a failed parse leads to the fallback. The preset is parsed by the same code, and a
    // failure there is thrown as an exception.
    if (!rows) {
        rows = parsePatternRows(String(kPresets[0]));
        if (!rows) {
            throw Exception(rows.error());
        }
    }
    TilePattern pattern;
    pattern.rows = std::move(*rows);
    for (const PatternRow& row : pattern.rows) {
        pattern.rowHeights.add(row.height);
    }
    return pattern;
}

// Row offsets do not count towards the width. MonkBond has widths 1 + 1 + 1 + 0.5 = 3.5 and 1 + 1
// + 0.5 = 2.5 in rows of height 1, so its extent is (3.5, 2).
Vector2 patternExtent(const TilePattern& pattern) {
    Vector2 extent;
    for (const PatternRow& row : pattern.rows) {
        float sum = 0.0f;
        for (const float w : row.widths) {
            sum += w;
        }
        extent.x = std::max(extent.x, sum);
        extent.y += row.height;
    }
    return extent;
}

namespace TileMapPatterns {

Expected<std::true_type, String> parsePatternString(const String& text) {
    const Expected<Stack<PatternRow>, String> rows = parsePatternRows(text);
    if (!rows) {
        return Unexpected(rows.error());
    }
    return std::true_type();
}

Vector2 getGapCount(PatternType type, const String& customPattern) {
    return patternExtent(resolvePattern(type, customPattern));
}

} // namespace TileMapPatterns
} // namespace Norix
