// Multipart bodies: the first byte gives the boundary length, then the
// boundary, then the body. Every parsed item must lie inside the body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pellam_multipart.h"

using namespace Pellam::Networking;

// Cuts the input into boundary and body for the multipart parser, walks the resulting item list,
// then reuses the whole input, length byte included, as text for the boundary parameter search.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const size_t blen = 1 + data[0] % 70;
  if (size < 1 + blen) return 0;
  std::string boundary(reinterpret_cast<const char *>(data + 1), blen);
  // The parser gets a C string, so an embedded NUL would shorten the boundary.
  if (boundary.find('\0') != std::string::npos) return 0;
  MultipartForm form;
  const size_t bodyLength = size - 1 - blen;
  form.body.append(data + 1 + blen, bodyLength);
  if (parseMultipartBody(form, boundary.c_str())) {
    const size_t rest = form.body.getLength();
    for (const MultipartForm::Item *item = form.first; item; item = item->next) {
      // Negative values are ruled out before the casts: offset -1 plus length 5 would wrap to 4
      // and pass the range test.
      if (item->dataOffset < 0 || item->dataLength < 0 ||
          static_cast<size_t>(item->dataOffset) + static_cast<size_t>(item->dataLength) > rest)
        std::abort();
      const unsigned char *bytes = form.getDataBytes(item);
      if (bytes && item->dataLength > 0) (void)bytes[item->dataLength - 1];
    }
  }
  std::string params(reinterpret_cast<const char *>(data), size);
  ZnUtils::CharString found;
  findBoundaryParameter(params.c_str(), found);
  return 0;
}
