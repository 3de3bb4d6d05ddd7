/*
 * Loads the whole file into one buffer, parses it into a jsoncpp tree and passes the root to the
 * shared document walk. The tree is local to the read, so whatever the model needs must be taken
 * from it before the lambda returns.
 */
#include "znutils/readers/geo/GAJsonInterface.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <json/reader.h>

#include "znutils/core/PStream.h"
#include "znutils/readers/geo/GADocumentAccess.h"
#include "znutils/readers/geo/GASimpleBase.inl"

namespace ZnUtils::GA {

ErrorCode GASimpleInterface::readFile() {
  return runRead("ZnUtils::GA::GASimpleInterface::readFile", true, [this] {
    const int64_t size = std::max<int64_t>(stream().getSize(), 0);
    std::vector<char> text(static_cast<size_t>(size));
    // One read per 1 GiB: a stream read counts its bytes in 32 bits.
    int64_t done = 0;
    // A read that delivers nothing ends the loop early; the size check after it then reports the
    // truncated file.
    while (done < size) {
      const int32_t want = static_cast<int32_t>(std::min<int64_t>(size - done, int64_t(1) << 30));
      int32_t got = 0;
      stream().Read(text.data() + done, want, &got);
      if (got <= 0)
        break;
      done += got;
    }
    if (done != size)
      throw FileFormatError("Unexpected end of file");
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    builder["allowComments"] = true;
    // Limits how deeply values may nest, as the parser recurses for each level.
    builder["stackLimit"] = 1000;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors))
      throw FileFormatError("JSON parse error: %.400s", errors.c_str());
    readDocument<JsonDocAccess>(&root, size);
  });
}

bool GASimpleInterface::sniff(const uint8_t *head, size_t size) noexcept {
  size_t i = 0;
  // Codes 9 to 13 are tab, line feed, vertical tab, form feed and carriage return. A head of
  // blanks alone ends with i == size and is rejected.
  while (i < size && (head[i] == ' ' || (head[i] >= 9 && head[i] <= 13)))
    ++i;
  return i < size && head[i] == '[';
}

} // namespace ZnUtils::GA
