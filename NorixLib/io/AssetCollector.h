#pragma once
// A path resolver for saving that gathers the files a model names into one
// target folder: each absolute source path is given a name by the caller,
// copied once under a unique name, and stored relative to the target.
// Copies of a collector share its state; the state is not locked.

#include "NorixLib/base/Function.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/io/PathResolvers.h"

namespace Norix::Io {

class NORIX_API AssetCollector : public BasicPathResolver {
public:
    /// The target name (relative to the target folder) for a source, or none to leave it.
    using NameCallback = Function<Optional<Path>(const Path&)>;
    /// Copies source to destination; true on success.
    using CopyCallback = Function<bool(const Path&, const Path&)>;

    AssetCollector(const Path& targetFolder, NameCallback nameCallback, CopyCallback copyCallback);
    AssetCollector(const AssetCollector& other);
    ~AssetCollector() override;

    /// Sources inside the target are made relative; others are copied once
    /// under their callback name. A name that leaves the target folder, a
    /// refused name and a failed copy leave the path unchanged.
    Path resolvePath(const Path& path) override;
    /// `name`, or name_NNN with the next free number when it was used already.
    Path ensureUniqueTargetPath(const Path& name);

private:
    struct State;
    SharedPtr<State> m_state;
};

} // namespace Norix::Io
