#pragma once
// Clouds data for the tests: the zero fallback of a missing file, a file
// whose every texel and noise value is 1, and the marked file (texel
// channels x & 255, y & 255 and (x >> 8) + 4 (y >> 8) + 16 array, over 255;
// noise bytes (x + 2y + 3z) & 255 over 255).

#include "Tintwork/SkyMap/Clouds/CloudsData.h"
#include "Tintwork/SkyMap/tools/SkyDataFileWriter.h"
#include "SkyTestFolder.h"

namespace SkyTest {

inline const Norix::CloudsData& emptyCloudsData() {
    static const Norix::CloudsData data(Norix::SkyDataFileResult(Norix::Unexpected(Norix::String(u"missing"))));
    return data;
}

inline const Norix::CloudsData& fullCloudsData() {
    static const Norix::CloudsData data = [] {
        TestFolder folder;
        Norix::SkyDataFileWriter::writeCloudsFile(folder.file("clouds.dat"), Norix::SkyDataFileWriter::constant(1.0f));
        return Norix::CloudsData(folder.located("clouds.dat"));
    }();
    return data;
}

inline const Norix::CloudsData& markedCloudsData() {
    static const Norix::CloudsData data = [] {
        TestFolder folder;
        Norix::SkyDataFileWriter::writeCloudsFile(folder.file("clouds.dat"), Norix::SkyDataFileWriter::kMarked);
        return Norix::CloudsData(folder.located("clouds.dat"));
    }();
    return data;
}

} // namespace SkyTest
