#include "znutils/readers/geo/GAJsonInterface.h"

#include <memory>
#include <vector>

#include <json/reader.h>

#include "znutils/core/PStream.h"
#include "znutils/readers/geo/GADocumentAccess.h"
#include "znutils/readers/geo/GASimpleBase.inl"

namespace ZnUtils::GA {

ErrorCode GASimpleInterface::readFile() {
  return runRead("ZnUtils::GA::GASimpleInterface::readFile", [this] {
    const int64_t size = stream().getSize();
    if (size < 0 || size > INT32_MAX)
      throw FileFormatError("File too large");
    std::vector<char> text(static_cast<size_t>(size));
    int32_t got = 0;
    if (size > 0)
      stream().Read(text.data(), static_cast<int32_t>(size), &got);
    if (got != size)
      throw FileFormatError("Unexpected end of file");
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    builder["allowComments"] = true;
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
  while (i < size && (head[i] == ' ' || (head[i] >= 9 && head[i] <= 13)))
    ++i;
  return i < size && head[i] == '[';
}

} // namespace ZnUtils::GA
