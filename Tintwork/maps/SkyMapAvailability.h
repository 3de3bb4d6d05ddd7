#pragma once
// Whether the sky and sun model data files are installed: each search's
// result exists as a file. Touches the file system on every call; never throws.

#include "Tintwork/Export.h"

namespace Norix {

TINTWORK_API bool isPrgSkyDataAvailable() noexcept;
TINTWORK_API bool isPrgSunDataAvailable() noexcept;
TINTWORK_API bool isCloudsDataAvailable() noexcept;

} // namespace Norix
