// One LUT file form read from the fuzzer's bytes; a file that reads has its
// tables evaluated at a few colours and, when small, inverted serially.

#include <cstddef>
#include <cstdint>

#include "NorixLib/io/MemoryStream.h"
#include "Tintwork/colorMappingOperators/LutReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Norix::Io::MemoryInputStream stream(data, int64_t(size));
    Norix::Optional<Norix::Lut1D> lut1D;
    Norix::Optional<Norix::Lut3D> lut3D;
#if defined(TINTWORK_FUZZ_FORM_cube)
    Norix::String title;
    const int32_t result = Norix::readCubeFile(stream, lut1D, lut3D, title);
#else
    const int32_t result = Norix::read3dlFile(stream, lut1D, lut3D);
#endif
    if (result != Norix::kLutReadOk) {
        return 0;
    }
    const Norix::Rgb probes[] = {{0, 0, 0, 0}, {0.5f, 0.25f, 1, 0}, {1, 1, 1, 0}, {2, -1, 0.5f, 0}, {1e30f, 0, 0, 0}};
    for (const Norix::Rgb& c : probes) {
        if (lut1D && lut1D->size >= 2) {
            (void)lut1D->map(c);
        }
        if (lut3D && lut3D->size >= 2) {
            (void)lut3D->map(c);
        }
    }
    if (lut1D && lut1D->size >= 2 && lut1D->size <= 4096) {
        const Norix::InverseLut1D inverse(*lut1D, false);
        (void)inverse.map(probes[1]);
    }
    if (lut3D && lut3D->size >= 2 && lut3D->size <= 9) {
        const Norix::InverseLut3D inverse(*lut3D, false);
        (void)inverse.map(probes[1]);
    }
    return 0;
}
