#pragma once
// The version of every helper program of the repository: the project's
// version and the revision of the tree it was built from. --version prints
//   NAME VERSION (build REV)
// with printToolVersion().

namespace ZnVersion {

/// The project() version, "1.0.0".
const char *version();
/// The git revision the programs were built from, "unknown" without git.
const char *revision();
/// "NAME VERSION (build REV)" and a line feed on standard output.
void printToolVersion(const char *name);

} // namespace ZnVersion
