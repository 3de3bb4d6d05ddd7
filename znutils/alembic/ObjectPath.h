#pragma once
// Object paths: the key form ('/' separators, one leading '/', no trailing
// one) and the lookup of an object by its path.

#include <string>

#include "znutils/alembic/AlembicVoxel.h"

namespace ZnUtils {

/// group1\pCube1, group1//pCube1 and /group1/pCube1/ all give /group1/pCube1;
/// a lone '/' gives the empty text.
std::string normaliseObjectPath(const std::string &path);
/// The object at the normalised path below top, with its ancestors (top
/// first); invalid when there is none.
ZnAbc::IObject findObject(const ZnAbc::IObject &top, const std::string &path, ObjectChain &ancestors);

} // namespace ZnUtils
