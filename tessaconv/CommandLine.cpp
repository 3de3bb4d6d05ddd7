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
    } else if (!options.outputFile) {
      // A misspelt option is taken as a name while the two slots are free.
      options.outputFile = arg;
    } else {
      std::printf("Unrecognized argument \"%s\"\n", arg);
      return -1;
    }
  }
  return 0;
}
