/*
 * Opens input files with a chained error text and maintains bounding boxes stored as three minima
 * followed by three maxima.
 */
#include "znutils/readers/ReaderSupport.h"

#include <cstring>
#include <new>

#include "znutils/core/PFileStream.h"
#include "znutils/meshfile/MeshFormat.h"

namespace ZnUtils::ReaderSupport {

ErrorCode openFile(const char *path, const char *context, const char *openFormat, PFileStream &file) {
  ErrorCode err = file.OpenFile(path, PFileStream::kGenericRead, PFileStream::kShareRead, 0);
  if (err)
    return ErrorCode::chain(err, context, 1, openFormat, path ? path : "");
  return {};
}

void copyBox(float *out, const float *box) { std::memcpy(out, box, 6 * sizeof(float)); }

void emptyBox(float *box) {
  for (int k = 0; k < 3; ++k) {
    box[k] = kEmptyBoxMin;
    box[k + 3] = kEmptyBoxMax;
  }
}

void growBox(float *box, float x, float y, float z) {
  const float p[3] = {x, y, z};
  for (int k = 0; k < 3; ++k) {
    // Both tests run for each axis, since the first point may have to set minimum and maximum
    // alike. A NaN coordinate fails both and leaves the box unchanged.
    if (p[k] < box[k])
      box[k] = p[k];
    if (p[k] > box[k + 3])
      box[k + 3] = p[k];
  }
}

} // namespace ZnUtils::ReaderSupport
