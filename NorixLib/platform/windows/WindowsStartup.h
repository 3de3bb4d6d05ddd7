#pragma once

#include "NorixLib/base/Export.h"

namespace Norix::WinApi {

/// True between the "Windows.cpp" start-up item's start and stop.
NORIX_API bool areWindowServicesStarted();

} // namespace Norix::WinApi
