#include "tessaconv/MeshReaderFactory.h"

#include "tessaconv/ReaderTable.h"
#include "znutils/core/OutOfMemory.h"

using ZnUtils::ErrorCode;

ErrorCode createMeshReader(ConversionOptions &options, int32_t kind, ZnUtils::MeshInterface *&reader) {
  reader = nullptr;
  const ReaderKindDesc *row = findReaderKind(kind);
  if (!row || !row->create)
    return {};
  // The reader reads and builds its preview here: an allocation failure
  // anywhere inside it ends this step with an error, and the half-made
  // reader comes back like one whose init failed, for the caller to destroy.
  ErrorCode result = ZnUtils::guardAllocation(nullptr, "reading input file", options.inputFile,
                                              [&] { return row->create(options, reader); });
  if (result && result.head()->message[0] == '\0')
    result = ErrorCode(nullptr, -5, "File format not supported\n");
  return result;
}
