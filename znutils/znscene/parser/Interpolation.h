#pragma once
// Interpolation over time keys: key times and their order.

#include "znutils/znscene/parser/AST.h"

namespace ZnUtils {

/// The key's time expression evaluated at time 0 without holding keys; a
/// result that is not a NUMBER gives 0. Errors propagate.
KeyTime evaluateKeyTime(KeyList *key);
/// Sorts records first..last (inclusive) ascending by time; not stable.
void sortKeyRecords(KeyTime *records, int first, int last);

} // namespace ZnUtils
