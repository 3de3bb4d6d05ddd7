#ifndef STUBDESC_FRAME_DECLARE_ROWS_H
#define STUBDESC_FRAME_DECLARE_ROWS_H

#include "frame/ParamRow.h"

namespace ZnUtils {
class ZunoParameterListDesc;
}

namespace StubDesc {

/// Makes one declaration call per row, in order, splicing blocks in place.
/// The calls' results are ignored; an exception from the core passes on.
void declareRows(ZnUtils::ZunoParameterListDesc &desc, const RowSpan &rows);

} // namespace StubDesc

#endif // STUBDESC_FRAME_DECLARE_ROWS_H
