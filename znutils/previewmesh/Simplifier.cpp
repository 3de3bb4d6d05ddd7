/*
 * Supplies the base simplifier's destructor and a simplify that does nothing.
 */
#include "znutils/previewmesh/Simplifier.h"

namespace ZnUtils {

Simplifier::~Simplifier() = default;

void Simplifier::simplify(int) {}

} // namespace ZnUtils
