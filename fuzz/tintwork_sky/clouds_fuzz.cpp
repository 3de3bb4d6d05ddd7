// CloudsData from a stream: any content and a mutated size; the lookups then
// run on what was loaded.

#include "SliceStream.h"
#include "Tintwork/SkyMap/Clouds/CloudsData.h"
#include "Tintwork/SkyMap/PrgDataLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int64_t length = SkyFuzz::chooseLength(data, size, Norix::PrgDataLayout::kCloudsFileBytes);
    float u = 0.0f, v = 0.0f;
    if (size >= 8) {
        std::memcpy(&u, data, 4);
        std::memcpy(&v, data + 4, 4);
    }
    SkyFuzz::SliceStream stream(data, size, length);
    const Norix::CloudsData clouds(stream, Norix::String(u"fuzz"));
    volatile float sink = Norix::CloudsData::sample(clouds.cirrus, u, v)[0] + clouds.sampleVolume(1, u, v, u + v);
    (void)sink;
    return 0;
}
