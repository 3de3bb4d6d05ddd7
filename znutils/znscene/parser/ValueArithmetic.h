#pragma once
// The four operators and negation over value kinds. Each operator decides by
// the pair of kinds in a fixed order; an unsupported pair throws
// InvalidOpException ("Unable to sum." and its kin).

#include "znutils/znscene/parser/Value.h"

namespace ZnUtils {

void sum(Value &result, const Value &left, const Value &right);
void subtract(Value &result, const Value &left, const Value &right);
void multiply(Value &result, const Value &left, const Value &right);
void divide(Value &result, const Value &left, const Value &right);
/// In place; kinds without a negation stay unchanged.
void negate(Value &value) noexcept;

} // namespace ZnUtils
