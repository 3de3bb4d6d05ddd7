// Fuzz target: parses arbitrary bytes as a scene text and evaluates every
// property of every parsed object at a few times. Any crash, hang or
// sanitizer report is a fault.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "znutils/core/PBufStream.h"
#include "znutils/znscene/parser/Exceptions.h"
#include "znutils/znscene/parser/Parser.h"

namespace {

struct EvaluateAll final : ZnUtils::EnumPropCallback {
  int process(ZnUtils::Property *property) override {
    ZnUtils::Value v;
    for (double t : {0.0, 0.5, 1e6})
      property->getValue(v, t, 0);
    property->getValue(v, 0.5, 1);
    property->getNumElements(0.5);
    for (int i = 0, n = property->getNumKeys(); i < n && i < 4; ++i)
      property->getKeyTime(i);
    return 1;
  }
};

struct VisitAll final : ZnUtils::EnumObjCallback {
  EvaluateAll properties;
  int process(ZnUtils::Object *object) override {
    object->enumProperties(&properties);
    return 1;
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  ZnUtils::Parser *parser = ZnUtils::createParser();
  if (!parser)
    return 0;
  // The parser reads the bytes in place while it lives.
  std::vector<uint8_t> bytes(data, data + size);
  auto *stream = new ZnUtils::PBufStream();
  stream->setBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  // The text forms pass a source error at the first character on as an
  // exception of the language.
  try {
    if (parser->parseStream(stream, nullptr, nullptr, nullptr, 0)) {
      VisitAll visitor;
      parser->enumObjects(&visitor, 0);
      // A second parse of the same text merges into the first.
      ZnUtils::CharString again;
      again.assign(reinterpret_cast<const char *>(bytes.data()), static_cast<int64_t>(bytes.size()));
      parser->setTime(0, 1.0);
      if (parser->parseBuffer(again, nullptr, nullptr, nullptr, 0))
        parser->enumObjects(&visitor, 0);
    }
  } catch (const ZnUtils::Exception &) {
  }
  ZnUtils::destroyParser(parser);
  return 0;
}
