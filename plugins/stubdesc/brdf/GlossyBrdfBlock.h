#ifndef STUBDESC_BRDF_GLOSSY_BRDF_BLOCK_H
#define STUBDESC_BRDF_GLOSSY_BRDF_BLOCK_H

// Rows that the glossy BRDFs begin with.

#include "frame/ParamRow.h"

namespace StubDesc::Brdfs {

/// The 30 rows that open a glossy BRDF.
extern const RowSpan kGlossyBrdf;

} // namespace StubDesc::Brdfs

#endif // STUBDESC_BRDF_GLOSSY_BRDF_BLOCK_H
