#pragma once
// Inputs taken together: the material order of .mtl files, and merging
// every input into one output.

#include <cstdint>

#include "tessaconv/ConversionOptions.h"
#include "znutils/core/CharString.h"
#include "znutils/core/ErrorCode.h"
#include "znutils/core/Table.h"

namespace ZnUtils {
class MeshInterface;
}

/// Fills materialOrder from the "newmtl" lines of the .mtl file that
/// belongs to inputFile (with -mergeFiles: the first .mtl file in its
/// folder); mtlPath receives the path used.
ZnUtils::ErrorCode readMtlMaterialOrder(ConversionOptions &options, ZnUtils::CharString &mtlPath);

/// One reader per name, merged into one source and written to outputFile.
ZnUtils::ErrorCode mergeFiles(ConversionOptions &options, const char *const *names, int32_t count);

/// The source that presents several readers as one (borrowed readers).
ZnUtils::MeshInterface *createMergeSource(const ZnUtils::Table<ZnUtils::MeshInterface *> &readers,
                                          ConversionOptions &options);
