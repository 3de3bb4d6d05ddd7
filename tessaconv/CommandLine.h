#pragma once
// Reading the command line into ConversionOptions, and the usage text.

#include "tessaconv/ConversionOptions.h"

/// Reads argv[1..argc-1] into options. Returns 0 to go on, or -1 after
/// printing the message of the first bad option or surplus argument to
/// standard output. Leaves inputFile null when no input pattern was given.
int parseCommandLine(int argc, char **argv, ConversionOptions &options);

/// The usage text, to standard output.
void printUsage();
