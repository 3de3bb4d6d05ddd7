#pragma once
// Build-information table: key "zunorevision" holds the revision text
// (empty in this build), a blank, the build date ("Sep 17 2021" form), a
// blank and the build time ("13:50:56" form).

#include "znutils/core/CharString.h"
#include "znutils/core/HashMap.h"

namespace ZnUtils {

using BuildInfoMap = HashMap<const char *, CharString>;

/// The build date in the "Sep 17 2021" form.
const char *buildDate();
/// Fills map with the build entries.
void initBuildInfo(BuildInfoMap &map);
/// The process's table (10 entries, load 0.8, lower factor 0.25), filled on
/// first use and destroyed at exit.
BuildInfoMap &getBuildInfo();

} // namespace ZnUtils
