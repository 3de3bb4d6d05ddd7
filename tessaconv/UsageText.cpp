// The usage text: the arguments, then the option table by section; each
// entry is the option and its description, continuation lines indented to
// column 22 and wrapped before column 80.
#include <cstdio>
#include <cstring>
#include <string>

#include "tessaconv/CommandLine.h"
#include "tessaconv/OptionTable.h"

namespace {

constexpr size_t kIndent = 22;
constexpr size_t kWidth = 79;

// Fills lines greedily: a word joins the pending line if it fits, otherwise that line is printed
// and the word starts an indented one.
void printEntry(const char *option, const char *description) {
  std::string line = std::string("  ") + option + " - ";
  const std::string indent(kIndent, ' ');
  const char *p = description;
  // The option prefix does not count as a word, so the first description word stays beside it even
  // when the line gets too long.
  bool lineHasWord = false;
  while (*p) {
    if (*p == '\n') { // forced break
      std::puts(line.c_str());
      line = indent;
      lineHasWord = false;
      ++p;
      continue;
    }
    const char *end = p;
    while (*end && *end != ' ' && *end != '\n')
      ++end;
    const std::string word(p, end);
    // The 1 is the joining space: at 70 characters an 8-letter word still fits (79), a 9-letter
    // one wraps. A word wider than the line is kept whole.
    if (lineHasWord && line.size() + 1 + word.size() > kWidth) {
      std::puts(line.c_str());
      line = indent;
      lineHasWord = false;
    }
    if (lineHasWord)
      line += ' ';
    line += word;
    lineHasWord = true;
    p = end;
    // Skips spaces but not a newline, which the top of the loop must see as a forced break.
    while (*p == ' ')
      ++p;
  }
  std::puts(line.c_str());
  std::puts("");
}

struct Entry {
  const char *option;
  const char *description;
};

void printSection(const char *title, const Entry *entries, size_t n) {
  std::printf("%s\n", title);
  for (size_t i = 0; i < n; ++i)
    printEntry(entries[i].option, entries[i].description);
}

const Entry kArguments[] = {
    {"<inputFile>", "A .ply, .obj, .bin, .geo (.hclassic), .bgeo (.bhclassic), .abc, .prt or .znscene file "
                    "name. It may contain wildcards."},
    {"<outputFile>", "A .znmesh file name with its extension and without wildcards. When it is missing, each "
                     "input is written to a file of the same name with the .znmesh extension. When it is "
                     "given with several inputs, the inputs are sorted in lexical order and concatenated "
                     "into one animated .znmesh file."},
};

/// The options of one section, in table order.
void printOptions(const char *title, OptionSection section) {
  std::printf("%s\n", title);
  size_t count = 0;
  const OptionDesc *rows = optionTable(&count);
  // Rows need an empty argument string rather than null, since its first character is read to
  // decide on the separating space. The temporary string lives until printEntry returns.
  for (size_t i = 0; i < count; ++i)
    if (rows[i].section == section)
      printEntry((std::string(rows[i].name) + (*rows[i].argument ? " " : "") + rows[i].argument).c_str(),
                 rows[i].description);
}

// N is deduced from the array, so entries can be added without updating a count.
template <size_t N> void section(const char *title, const Entry (&entries)[N]) { printSection(title, entries, N); }

} // namespace

void printUsage() {
  std::printf("Usage:\n"
              "  tessaconv <inputFile> [<outputFile>] [options]\n"
              "or\n"
              "  tessaconv <znmeshFile> -info [options]\n\n");
  section("Arguments:", kArguments);
  // Rows are picked by section, so a new OptionSection value is not printed until it gets its own
  // call here.
  printOptions("Options:", OptionSection::Options);
  printOptions("Alembic specific:", OptionSection::Alembic);
  printOptions("*.znscene specific:", OptionSection::Znscene);
  printOptions("Generic:", OptionSection::Generic);
}
