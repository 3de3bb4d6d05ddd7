/*
 * Draws bytes from the kernel with getrandom and formats sixteen of them as a version 4 UUID; a
 * failed draw yields the empty String, not a partial identifier.
 */
#include "NorixLib/platform/Uuid.h"

#include <cerrno>
#include <sys/random.h>

namespace Norix {

bool secureRandom(unsigned char* buffer, int count) {
    int filled = 0;
    while (filled < count) {
        const ssize_t n = ::getrandom(buffer + filled, size_t(count - filled), 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // getrandom may deliver fewer bytes than asked, so the next turn requests just the rest.
        filled += int(n);
    }
    return true;
}

String generateUuidAsString() {
    unsigned char bytes[16];
    if (!secureRandom(bytes, 16)) {
        return String();
    }
    bytes[6] = (bytes[6] & 0x0F) | 0x40; // version 4
    // Leaves 8, 9, a or b as the first digit of the fourth group.
    bytes[8] = (bytes[8] & 0x3F) | 0x80; // variant 1
    static const char kDigits[] = "0123456789abcdef";
    char text[36];
    int at = 0;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text[at++] = '-';
        }
        text[at++] = kDigits[bytes[i] >> 4];
        text[at++] = kDigits[bytes[i] & 15];
    }
    return String::fromAscii(text, 36);
}

} // namespace Norix
