#include "tessaconv/MeshReaderFactory.h"

#include "tessaconv/ReaderTable.h"

using ZnUtils::ErrorCode;

ErrorCode createMeshReader(ConversionOptions &options, int32_t kind, ZnUtils::MeshInterface *&reader) {
  reader = nullptr;
  const ReaderKindDesc *row = findReaderKind(kind);
  if (!row || !row->create)
    return {};
  ErrorCode result = row->create(options, reader);
  if (result && result.head()->message[0] == '\0')
    result = ErrorCode(nullptr, -5, "File format not supported\n");
  return result;
}
