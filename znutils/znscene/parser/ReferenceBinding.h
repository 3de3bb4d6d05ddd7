#pragma once
// Upkeep of reference bindings after the program changes shape: a later
// parse merged into earlier objects, an object callback renamed objects, or
// an object was removed. Bindings never point at released nodes.

#include <unordered_map>
#include <string>
#include <vector>

#include "znutils/znscene/parser/ProgramAST.h"

namespace ZnUtils {

namespace ReferenceBinding {

/// Re-binds the property references written by the parse with this serial
/// (held by the given objects) to the merged objects, records referrers, and
/// sorts the keys that the merge added to their interpolations.
void rebindAfterMerge(ProgramAST &program, const std::vector<ObjectAST *> &objects, int32_t serial);
/// Renames the object part of this parse's references (not those wrapped by
/// indexing) by the old-name to new-name map.
void applyRenames(const std::vector<ObjectAST *> &objects, int32_t serial,
                  const std::unordered_map<std::string, CharString> &renames);
/// Before an object is released: references into it become unbound and the
/// referrer records it left on other properties go.
void detachObject(ObjectAST &object);

} // namespace ReferenceBinding

} // namespace ZnUtils
