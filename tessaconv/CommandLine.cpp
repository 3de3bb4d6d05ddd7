#include "tessaconv/CommandLine.h"

#include <cstdio>

#include "tessaconv/OptionTable.h"

int parseCommandLine(int argc, char **argv, ConversionOptions &options) {
  OptionReader reader(argc, argv, options);
  for (; const char *arg = reader.current(); reader.next()) {
    if (const OptionDesc *option = findOption(arg)) {
      option->apply(reader);
      if (reader.status)
        return reader.status;
    } else if (!options.inputFile) {
      options.inputFile = arg;
    } else if (!options.outputFile && arg[0] != '-') {
      options.outputFile = arg;
    } else {
      // A third bare word, or an output name that looks like an option
      // (a misspelt one would otherwise become a file named after it).
      std::printf("Unrecognized argument \"%s\"\n", arg);
      return -1;
    }
  }
  return 0;
}
