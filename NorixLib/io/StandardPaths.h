#pragma once
// The folders the libraries need. On this system the known folders come from
// the environment (HOME, XDG_*, TMPDIR) with the usual defaults; nothing is
// created on disk.

#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/io/Path.h"

namespace Norix::Io::StandardPaths {

enum class Type : int32_t { Installation = 0, Relative = 1, MultiLoader = 2 };

using Result = Expected<Path, String>;

NORIX_API Result home();
NORIX_API Result desktop();
NORIX_API Result temporary();
NORIX_API Result programFiles64Bit();
NORIX_API Result programFiles32Bit();
NORIX_API Result systemApplicationData();
NORIX_API Result userApplicationData();
NORIX_API Result systemApplicationPreferences();
NORIX_API Result userApplicationPreferences();
NORIX_API Result irrinData();
NORIX_API Path irrinCrashReports();
NORIX_API Result pellamInstallationRoot();
NORIX_API Result irrinInstallationRoot(Type type);
NORIX_API Result iesBundle(Type type);
NORIX_API Result lutBundle(Type type);
NORIX_API Result materialBundle(Type type);
NORIX_API Result optixData(Type type);
NORIX_API Result prgSkyModelData(Type type);
NORIX_API Result toneMappingPresetsBundle(Type type);
NORIX_API Path norixBuildDir();
NORIX_API Path norixProjectDir();
NORIX_API Path norixRootDir();
NORIX_API Path norixRunDir();
NORIX_API Path norixWorkspaceDir();

} // namespace Norix::Io::StandardPaths
