/*
 * Answers each query by locating the data file afresh and testing that the result exists on disk.
 */
#include "Tintwork/maps/SkyMapAvailability.h"

#include "NorixLib/io/FileSystem.h"
#include "Tintwork/SkyMap/Clouds/CloudsData.h"
#include "Tintwork/SkyMap/PrgSkyModelData.h"
#include "Tintwork/SkyMap/PrgSunModelData.h"

namespace Norix {

namespace {

// hasValue is tested first, so value is read only after a successful search; an exception during
// the check counts as absent.
bool present(const SkyDataFileResult& result) noexcept {
    try {
        return result.hasValue() && Io::fileExists(result.value());
    } catch (...) {
        return false;
    }
}

} // namespace

bool isPrgSkyDataAvailable() noexcept { return present(PrgSkyModelData::locateFile()); }
bool isPrgSunDataAvailable() noexcept { return present(PrgSunModelData::locateFile()); }
bool isCloudsDataAvailable() noexcept { return present(CloudsData::locateFile()); }

} // namespace Norix
