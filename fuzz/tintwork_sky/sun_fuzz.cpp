// PrgSunModelData from a stream: any content, a mutated size, any cell.

#include "SliceStream.h"
#include "Tintwork/SkyMap/PrgSunModelData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int64_t length = SkyFuzz::chooseLength(data, size, Norix::PrgDataLayout::kSunFileBytes);
    Norix::PrgSunModelData::Configuration cell;
    // Casting to int8_t keeps the byte's sign and % follows the dividend, so the index spans -6 to
    // 6: byte 0x80 is -128 and gives -2. The line below spans -22 to 22 in the same way.
    cell.visibilityIndex = int8_t(SkyFuzz::take(data, size)) % 7;
    cell.altitudeIndex = int8_t(SkyFuzz::take(data, size)) % 23;
    // Built after the header bytes are taken, so the stream repeats only the input that remains.
    SkyFuzz::SliceStream stream(data, size, length);
    const auto object = Norix::makeSharedPtr<Norix::PrgSunModelData>(cell, stream, Norix::String(u"fuzz"));
    volatile float sink = object->pathCoefficients[0][0][0][0] + object->channelCoefficients[0][0][10][11];
    (void)sink;
    return 0;
}
