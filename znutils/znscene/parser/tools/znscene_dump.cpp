// Parses a scene file and prints its objects, their properties and their
// values at a time. Usage: znscene_dump <file> [-time t] [-hold]
// [-include dirs]. Exit code 0 on success, 1 on a parse failure, 2 on bad
// arguments.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "znutils/znscene/parser/Parser.h"
#include "znutils/znscene/parser/ValuePrinter.h"

namespace {

struct PrintProperty final : ZnUtils::EnumPropCallback {
  double time = 0.0;
  int hold = 0;
  int process(ZnUtils::Property *property) override {
    ZnUtils::Value value;
    if (property->getValue(value, time, hold)) {
      std::printf("  %s = %s\n", property->getName(), ZnUtils::formatValue(value).c_str());
    } else {
      ZnUtils::ParseInfo info = property->getParseInfo();
      std::printf("  %s ! %s:%d: %s\n", property->getName(), info.fileName.c_str(), info.line, info.text.c_str());
    }
    return 1;
  }
};

struct PrintObject final : ZnUtils::EnumObjCallback {
  PrintProperty properties;
  int process(ZnUtils::Object *object) override {
    std::printf("%s %s\n", object->getType() ? object->getType() : "", object->getName() ? object->getName() : "");
    object->enumProperties(&properties);
    return 1;
  }
};

} // namespace

int main(int argc, char **argv) {
  const char *file = nullptr;
  const char *includes = nullptr;
  PrintObject printer;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-time") && i + 1 < argc) {
      char *end = nullptr;
      printer.properties.time = std::strtod(argv[++i], &end);
      if (!end || *end) {
        std::fprintf(stderr, "Bad time \"%s\"\n", argv[i]);
        return 2;
      }
    } else if (!std::strcmp(argv[i], "-hold")) {
      printer.properties.hold = 1;
    } else if (!std::strcmp(argv[i], "-include") && i + 1 < argc) {
      includes = argv[++i];
    } else if (argv[i][0] != '-' && !file) {
      file = argv[i];
    } else {
      std::fprintf(stderr, "Unknown argument \"%s\"\n", argv[i]);
      return 2;
    }
  }
  if (!file) {
    std::fprintf(stderr, "Usage: znscene_dump <file> [-time t] [-hold] [-include dir;dir]\n");
    return 2;
  }
  std::unique_ptr<ZnUtils::Parser, void (*)(ZnUtils::Parser *)> parser(ZnUtils::createParser(),
                                                                       ZnUtils::destroyParser);
  if (!parser) {
    std::fprintf(stderr, "Out of memory\n");
    return 1;
  }
  if (includes)
    parser->setIncludePaths(includes, 1);
  if (!parser->parseFile(file, nullptr, nullptr)) {
    ZnUtils::ParseInfo info = parser->getParseInfo();
    std::printf("error: %s:%d: %s\n", info.fileName.c_str(), info.line, info.text.c_str());
    return 1;
  }
  parser->enumObjects(&printer, 0);
  return 0;
}
