// Parses a scene file and prints its objects, their properties and their
// values at a time. Exit code 0 on success, 1 on a parse failure, 2 on bad
// options (see kOptions).

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "znutils/core/ToolCommandLine.h"
#include "znutils/znscene/parser/Parser.h"
#include "znutils/znscene/parser/ValuePrinter.h"

namespace {

// In the order of the rows of kOptions, from 0; main compares these values with Given::option, so
// a row that moves there has to move here too.
enum Option : size_t { kTime, kHold, kInclude };
constexpr ZnUtils::ToolOption kOptions[] = {
    {"time", 't', "T", "the time of the values, a finite number (default 0)"},
    {"hold", 0, nullptr, "hold animated values at their keys"},
    {"include", 'I', "DIRS", "folders searched for included files, ';' between them"},
};
constexpr ZnUtils::ToolDescription kTool = {
    "znscene_dump", "scene.znscene", "Prints every object of a scene, its properties and their values at a time.",
    kOptions};

// Prints one line per property. main sets time and hold before the walk, and PrintObject reuses
// this one instance for every object, so all values are taken at the same moment.
struct PrintProperty final : ZnUtils::EnumPropCallback {
  double time = 0.0;
  int hold = 0;
  int process(ZnUtils::Property *property) override {
    ZnUtils::Value value;
    if (property->getValue(value, time, hold)) {
      std::printf("  %s = %s\n", property->getName(), ZnUtils::formatValue(value).c_str());
    } else {
      // A value that cannot be evaluated is marked with '!' in place of '=' and followed by where
      // and why. The return value stays 1, so neither the walk nor the exit code changes.
      ZnUtils::ParseInfo info = property->getParseInfo();
      std::printf("  %s ! %s:%d: %s\n", property->getName(), info.fileName.c_str(), info.line, info.text.c_str());
    }
    return 1;
  }
};

struct PrintObject final : ZnUtils::EnumObjCallback {
  PrintProperty properties;
  int process(ZnUtils::Object *object) override {
    // Type and name may be null, which printf must not be given for %s.
    std::printf("%s %s\n", object->getType() ? object->getType() : "", object->getName() ? object->getName() : "");
    object->enumProperties(&properties);
    return 1;
  }
};

} // namespace

int main(int argc, char **argv) {
  ZnUtils::ToolCommandLine line(kTool, argc, argv);
  const char *includes = nullptr;
  PrintObject printer;
  for (const ZnUtils::ToolCommandLine::Given &given : line.given()) {
    // decimal gives no value for text it refuses; 0.0 then fills in until exitStatus is asked
    // below. A repeated option overwrites the earlier one.
    if (given.option == kTime)
      printer.properties.time = line.decimal(given, -HUGE_VAL, HUGE_VAL).value_or(0.0);
    else if (given.option == kHold)
      printer.properties.hold = 1;
    else
      includes = given.value;
  }
  // Has to come before exitStatus, so that a wrong number of arguments ends the program before
  // arguments()[0] is read.
  line.expectArguments(1, 1);
  if (std::optional<int> status = line.exitStatus())
    return *status;
  const char *file = line.arguments()[0];
  // A parser from createParser goes back through destroyParser on each return below; unique_ptr
  // skips the deleter for a null pointer.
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
    // A file that cannot be read has no line to name.
    if (info.line > 0)
      std::fprintf(stderr, "znscene_dump: %s:%d: %s\n", info.fileName.c_str(), info.line, info.text.c_str());
    else
      std::fprintf(stderr, "znscene_dump: %s: %s\n", info.fileName.empty() ? file : info.fileName.c_str(),
                   info.text.c_str());
    return 1;
  }
  // Reached after a complete parse, so a file that fails prints no objects.
  parser->enumObjects(&printer, 0);
  return 0;
}
