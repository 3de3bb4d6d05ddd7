// Parses a scene file and prints its objects, their properties and their
// values at a time. Exit code 0 on success, 1 on a parse failure, 2 on bad
// options (see kUsage).

#include <getopt.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "znutils/znscene/parser/Parser.h"
#include "znutils/znscene/parser/ValuePrinter.h"

namespace {

constexpr const char *kUsage =
    "usage: znscene_dump [--time T] [--hold] [--include DIR;DIR...] scene.znscene\n"
    "Prints every object of a scene, its properties and their values at a time.\n"
    "  -t, --time T        the time of the values (default 0)\n"
    "      --hold          hold animated values at their keys\n"
    "  -I, --include DIRS  folders searched for included files, ';' between them\n"
    "  -h, --help          this text\n"
    "      --version       name and build\n";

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

int badUsage(const std::string &message) {
  std::fprintf(stderr, "znscene_dump: %s\n%s", message.c_str(), kUsage);
  return 2;
}

} // namespace

int main(int argc, char **argv) {
  enum { kHold = 1000, kVersion };
  const option options[] = {{"time", required_argument, nullptr, 't'},
                            {"hold", no_argument, nullptr, kHold},
                            {"include", required_argument, nullptr, 'I'},
                            {"help", no_argument, nullptr, 'h'},
                            {"version", no_argument, nullptr, kVersion},
                            {nullptr, 0, nullptr, 0}};
  const char *includes = nullptr;
  PrintObject printer;
  opterr = 0;
  for (int c; (c = getopt_long(argc, argv, ":t:I:h", options, nullptr)) != -1;) {
    switch (c) {
    case 't': {
      char *end = nullptr;
      printer.properties.time = std::strtod(optarg, &end);
      if (!*optarg || *end || !std::isfinite(printer.properties.time))
        return badUsage("option --time wants a number, not '" + std::string(optarg) + "'");
      break;
    }
    case kHold: printer.properties.hold = 1; break;
    case 'I': includes = optarg; break;
    case 'h': std::fputs(kUsage, stdout); return 0;
    case kVersion: std::printf("znscene_dump (build %s)\n", ZN_BUILD_DATE); return 0;
    case ':': return badUsage("option needs a value: " + std::string(argv[optind - 1]));
    default: {
      // A long option (unknown, or given a value it takes none) is named as
      // written, a short one by its letter.
      const std::string written = argv[optind - 1];
      const bool asWritten = !optopt || (written.rfind("--", 0) == 0 && written.find('=') != std::string::npos);
      return badUsage("unknown option '" + (asWritten ? written : "-" + std::string(1, char(optopt))) + "'");
    }
    }
  }
  if (optind == argc)
    return badUsage("no scene file given");
  if (argc - optind > 1)
    return badUsage("one scene file at a time, not also '" + std::string(argv[optind + 1]) + "'");
  const char *file = argv[optind];
  std::unique_ptr<ZnUtils::Parser, void (*)(ZnUtils::Parser *)> parser(ZnUtils::createParser(),
                                                                       ZnUtils::destroyParser);
  if (!parser) {
    std::fprintf(stderr, "znscene_dump: out of memory\n");
    return 1;
  }
  if (includes)
    parser->setIncludePaths(includes, 1);
  if (!parser->parseFile(file, nullptr, nullptr)) {
    ZnUtils::ParseInfo info = parser->getParseInfo();
    std::fprintf(stderr, "error: %s:%d: %s\n", info.fileName.c_str(), info.line, info.text.c_str());
    return 1;
  }
  parser->enumObjects(&printer, 0);
  return 0;
}
