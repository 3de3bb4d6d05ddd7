#pragma once
// Where the sky models' data files are found: the development workspace
// (development environment only), the installation's sky-model data folder,
// then "resources" next to the executable. Never throws.

#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/io/Path.h"
#include "Tintwork/Export.h"

namespace Norix {

using SkyDataFileResult = Expected<Io::Path, String>;

/// The folders a search looks in, in order; an empty one is skipped.
struct SkyDataSearchFolders {
    Optional<Io::Path> workspace;
    Optional<Io::Path> installation;
    Optional<Io::Path> executable;

    /// The folders of this process.
    static SkyDataSearchFolders current() noexcept;
};

/// The first folder of `folders` that holds `name`, or "Could not find data file " + name.
TINTWORK_API SkyDataFileResult findSkyDataFileIn(const String& name, const SkyDataSearchFolders& folders) noexcept;
TINTWORK_API SkyDataFileResult findSkyDataFile(const String& name) noexcept;

} // namespace Norix
