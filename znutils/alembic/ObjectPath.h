#pragma once
// Object paths: the key form ('/' separators, one leading '/', no trailing
// one) of the object table and of a requested path.

#include <string>


namespace ZnUtils {

/// group1\pCube1, group1//pCube1 and /group1/pCube1/ all give /group1/pCube1;
/// a lone '/' gives the empty text.
std::string normaliseObjectPath(const std::string &path);

} // namespace ZnUtils
