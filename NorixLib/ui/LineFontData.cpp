// The built-in stroke font. Each glyph is written on a small grid: points are
// pairs of a column (0..4, eighths of a line) and a row ('d' descender,
// '0' baseline, '1', '2' x-height, '3' cap height; rows are 7/32 apart);
// strokes are separated by '|'. The table is turned into points once.
#include <array>
#include <mutex>
#include <string_view>
#include <vector>

#include "NorixLib/ui/LineFontRenderer.h"

namespace Norix::LineFontRenderer {
namespace {

// Codes 32 to 127.
constexpr std::string_view kGlyphs[96] = {
    "",                                // space
    "2321|2120",                       // !
    "1332|3332",                       // "
    "1030|3133|0222|0121",             // #
    "4303132202142404|2d24",           // $ (simplified S with bar)
    "0043|0332|3140",                  // %
    "4001132302204130",                // &
    "2332",                            // '
    "3222|2221|2130",                  // ( approximated
    "1232|3231|3110",                  // )
    "1132|3112|0222",                  // *
    "0121|2022|2121|4121",             // +
    "2110|1020",                       // ,
    "0141",                            // -
    "2020|2120",                       // .
    "0043",                            // /
    "0004434000|0043",                 // 0
    "1233|3330|1030",                  // 1
    "032343423100|0040",               // 2 (approximated)
    "0343413232212000",                // 3
    "3330|330141",                     // 4
    "4303024241400000",                // 5
    "4303000040414101",                // 6
    "034320",                          // 7
    "0004434000|0141",                 // 8
    "4101034340",                      // 9
    "2222|2121|2020|2121",             // :
    "2222|2121|2110",                  // ;
    "413140",                          // <
    "0141|0242",                       // =
    "011140",                          // >
    "0343422221|2020",                 // ?
    "4101034340004000",                // @ (approximated)
    "00234300|0141",                   // A
    "000333424141404000|0141",         // B
    "4303000040",                      // C
    "00033342414000",                  // D
    "4303000040|0131",                 // E
    "430300|0131",                     // F
    "430300004041112141",              // G
    "0003|4043|0141",                  // H
    "1333|2320|1030",                  // I
    "434000|0001",                     // J
    "0003|4301|0140",                  // K
    "030040",                          // L
    "0003234340",                      // M
    "00034043",                        // N
    "0003434000",                      // O
    "000343414101",                    // P
    "0003434000|2140",                 // Q
    "000343414101|2140",               // R
    "4303014140400000|0141",           // S (simplified)
    "0343|2320",                       // T
    "03004043",                        // U
    "032043",                          // V
    "0310234043",                      // W
    "0043|0340",                       // X
    "0321|4321|2120",                  // Y
    "03430040",                        // Z
    "3313131030",                      // [
    "0340",                            // backslash
    "1333333010",                      // ]
    "122332",                          // ^
    "0d4d",                            // _
    "1322",                            // `
    "0242424000000141",                // a
    "0300404202",                      // b
    "4202000040",                      // c
    "4340000242",                      // d
    "0141420200004040",                // e (approximated)
    "4333232020|1222",                 // f
    "42d0d|424000000242",              // g (approximated)
    "0300|024240",                     // h
    "2220|2323",                       // i
    "22d2d1d1|2323",                   // j (approximated)
    "0300|4201|1140",                  // k
    "2320",                            // l
    "0002|02424040|2220",              // m
    "0002|024240",                     // n
    "0242400000",                      // o (drawn as box)
    "0d02424000",                      // p
    "4d42020040",                      // q
    "0002|0242",                       // r
    "42020101414000",                  // s
    "2320|1232",                       // t
    "02004042",                        // u
    "022042",                          // v
    "0210224042",                      // w
    "0042|0240",                       // x
    "0200404d|424d0d",                 // y (approximated)
    "02420040",                        // z
    "33232221122120103",               // { approximated
    "2d23",                            // |
    "13232221322120103",               // } approximated
    "0232223242",                      // ~ approximated
    "00030303434340400000",            // DEL: a box
};

float rowY(char row) { return row == 'd' ? -7.0f / 32 : float(row - '0') * 7.0f / 32; }

struct Built {
    std::vector<std::vector<Vector2>> points;   // one per stroke, all glyphs
    std::vector<std::vector<Stroke>> strokes;   // per glyph
    std::array<Glyph, 96> glyphs{};
    LineFont font;
};

Built build() {
    Built b;
    b.strokes.resize(96);
    std::vector<std::pair<int, size_t>> owner; // (glyph, first point list index)
    for (int g = 0; g < 96; ++g) {
        std::string_view text = kGlyphs[g];
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('|', at);
            std::string_view stroke = text.substr(at, end == std::string_view::npos ? end : end - at);
            std::vector<Vector2> points;
            for (size_t i = 0; i + 1 < stroke.size(); i += 2) {
                points.push_back({float(stroke[i] - '0') / 8 + 1.0f / 16, rowY(stroke[i + 1])});
            }
            if (points.size() >= 2) {
                b.points.push_back(std::move(points));
                owner.emplace_back(g, b.points.size() - 1);
            }
            if (end == std::string_view::npos) break;
            at = end + 1;
        }
    }
    for (const auto& [g, index] : owner) {
        b.strokes[size_t(g)].push_back({int32_t(b.points[index].size()), b.points[index].data()});
    }
    for (int g = 0; g < 96; ++g) {
        const int code = 32 + g;
        float advance = code == ' ' ? 0.6875004f : code == 'm' ? 0.8135004f : 0.6875004f;
        b.glyphs[size_t(g)] = {advance, int32_t(b.strokes[size_t(g)].size()), b.strokes[size_t(g)].data()};
        b.font.glyphs[code] = &b.glyphs[size_t(g)];
    }
    b.font.descent = -0.21874973f;
    return b;
}

} // namespace

const LineFont& getFont() {
    static const Built built = build();
    return built.font;
}

} // namespace Norix::LineFontRenderer
