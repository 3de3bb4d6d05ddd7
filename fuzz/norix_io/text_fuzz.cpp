// Text from arbitrary bytes: the first byte picks the encoding and the line
// handling, the rest is read by lines, by numbers and as a whole, and decoded
// by byte-order mark. Errors throw, which is fine; a crash, a hang or a
// sanitizer report is a finding.

#include <cstddef>
#include <cstdint>
#include <exception>

#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/TextStream.h"

using namespace Norix;
using namespace Norix::Io;

namespace {
AutoPtr<BinaryInputStream> over(const uint8_t* data, size_t size) {
    return AutoPtr<BinaryInputStream>(new MemoryInputStream(data, int64_t(size)));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 1 << 16) return 0;
    const auto encoding = TextEncoding(data[0] % 4);
    const Flags<TextInputStream::Open> flags =
        (data[0] & 0x10) ? Flags<TextInputStream::Open>(TextInputStream::Open::TranslateLineEnds) : Flags<TextInputStream::Open>();
    ++data;
    --size;
    (void)Norix::Detail::decodeText(reinterpret_cast<const char*>(data), int64_t(size));
    try {
        TextInputStream lines(over(data, size), encoding, flags);
        while (lines.readLine()) {
        }
    } catch (const std::exception&) {
    }
    try {
        TextInputStream whole(over(data, size), encoding, flags);
        (void)whole.readAll();
    } catch (const std::exception&) {
    }
    try {
        TextInputStream numbers(over(data, size), encoding, flags);
        for (int i = 0; i < 64; ++i) {
            int value = 0;
            float real = 0;
            numbers >> value >> real;
        }
    } catch (const std::exception&) {
    }
    return 0;
}
