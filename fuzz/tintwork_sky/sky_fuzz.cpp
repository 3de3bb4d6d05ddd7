// PrgSkyModelData from a stream: any content, a mutated size, any cell
// (including indices out of range), must load or fall back without a fault.

#include "SliceStream.h"
#include "Tintwork/SkyMap/PrgSkyModelData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int64_t length = SkyFuzz::chooseLength(data, size, Norix::PrgDataLayout::kSkyFileBytes);
    Norix::PrgSkyModelData::Configuration cell;
    for (int32_t& albedo : cell.albedoIndex) {
        albedo = int8_t(SkyFuzz::take(data, size)) % 3;
    }
    cell.visibilityIndex = int8_t(SkyFuzz::take(data, size)) % 7;
    cell.altitudeIndex = int8_t(SkyFuzz::take(data, size)) % 23;
    SkyFuzz::SliceStream stream(data, size, length);
    const auto object = Norix::makeSharedPtr<Norix::PrgSkyModelData>(cell, stream, Norix::String(u"fuzz"));
    volatile float sink = object->radianceCoefficients[0][0][0][0][0][0] + object->channelCoefficients[0][0][2][7];
    (void)sink;
    return 0;
}
