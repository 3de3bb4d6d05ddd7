/*
 * Chooses a decoder from the leading bytes, leaves a mark out of the result, then rewrites the
 * line ends in a second pass over the decoded units, so that pass is the same for all encodings.
 */
#include "NorixLib/utility/TextDecoding.h"

namespace Norix::Detail {

String decodeText(const char* bytes, int64_t size) {
    const auto* u = reinterpret_cast<const unsigned char*>(bytes);
    String decoded;
    if (size >= 2 && ((u[0] == 0xFF && u[1] == 0xFE) || (u[0] == 0xFE && u[1] == 0xFF))) {
        const bool little = u[0] == 0xFF;
        // The division drops an odd last byte: 7 bytes give (7 - 2) / 2 = 2 units.
        const int64_t units = (size - 2) / 2;
        String raw(u' ', int(units));
        for (int64_t i = 0; i < units; ++i) {
            const unsigned char a = u[2 + 2 * i], b = u[3 + 2 * i];
            raw[int32_t(i)] = char16_t(little ? (a | (b << 8)) : ((a << 8) | b));
        }
        decoded = String::fromUtf16(raw.text(), raw.length(), '?');
    } else {
        const int64_t skip = size >= 3 && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF ? 3 : 0;
        decoded = String::fromUtf8(bytes + skip, int(size - skip), '?');
    }
    String out;
    out.reserve(decoded.length());
    for (int32_t i = 0; i < decoded.length(); ++i) {
        if (decoded[i] == u'\r') {
            out << u'\n';
            if (i + 1 < decoded.length() && decoded[i + 1] == u'\n') {
                // Without this skip a CR LF would yield two line feeds.
                ++i;
            }
        } else {
            out << decoded[i];
        }
    }
    return out;
}

} // namespace Norix::Detail
