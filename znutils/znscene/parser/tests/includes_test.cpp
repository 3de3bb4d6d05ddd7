// What includes cost: files closed once read (and opened again only for
// literals read back later), open failures that say their real cause, the
// budget of included bytes per parse, and cycles through other names of a
// file. The open-file cases run in a child with few open files allowed.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "SceneTestUtil.h"
#include "znutils/testing/OpenFileLimit.h"
#include "znutils/testing/ScopedEnvironment.h"
#include "znutils/znscene/parser/Preprocessor.h"
#include "znutils/znscene/parser/ValuePrinter.h"

using namespace ZnSceneTest;

namespace {

std::string longText(int i) { return std::string(1500, 'a') + std::to_string(i); }

std::string parseError(const std::string &file) {
  ParserPtr parser = makeParser();
  if (parser->parseFile(file.c_str(), nullptr, nullptr))
    return "";
  return parser->getParseInfo().text.c_str();
}

} // namespace

// Four hundred includes, each with a literal long enough to be read back
// from its file at evaluation, under a limit of 256 open files: every file is
// closed once read, and the literals are read back in an order that jumps
// between files.
TEST(IncludesDeathTest, FilesAreClosedOnceReadAndOpenedAgainForLiterals) {
  ScratchDir dir;
  constexpr int kFiles = 400;
  std::string main;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "inc/part" + std::to_string(i) + ".znscene";
    dir.write(name, "T o" + std::to_string(i) + " { v = " + std::to_string(i) + "; s = '" + longText(i) +
                        "'; l = ListIntHex(\"0100000002000000\"); }\n");
    main += "#include \"" + name + "\"\n";
  }
  const std::string file = dir.write("main.znscene", main);
  auto child = [&] {
    ZnTest::limitOpenFiles(256);
    ParserPtr parser = makeParser();
    if (!parser->parseFile(file.c_str(), nullptr, nullptr)) {
      std::fprintf(stderr, "parse failed: %s\n", parser->getParseInfo().text.c_str());
      std::_Exit(1);
    }
    int good = 0;
    for (int k = 0; k < kFiles; ++k) {
      const int i = k % 2 ? kFiles - 1 - k / 2 : k / 2;
      const std::string object = "o" + std::to_string(i);
      ZnUtils::Value s = valueOf(*parser, object.c_str(), "s");
      ZnUtils::Value l = valueOf(*parser, object.c_str(), "l");
      good += std::string(s.getString().c_str()) == longText(i) && ZnUtils::formatValue(l) == "ListInt[2](1, 2)";
    }
    std::fprintf(stderr, "%d of %d read back\n", good, kFiles);
    std::_Exit(0);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "400 of 400 read back");
}

// An include that exists but cannot be opened is not called missing, and the
// lenient switch for missing includes does not hide it: forty nested
// includes under a limit of 32 open files.
TEST(IncludesDeathTest, TooManyOpenFilesIsSaidAsSuch) {
  ScratchDir dir;
  constexpr int kDepth = 40;
  for (int k = 0; k < kDepth; ++k)
    dir.write("d" + std::to_string(k) + ".znscene", "#include \"d" + std::to_string(k + 1) + ".znscene\"\n");
  dir.write("d" + std::to_string(kDepth) + ".znscene", "T i { v = 1; }\n");
  const std::string file = dir.file("d0.znscene");
  auto child = [&] {
    ZnTest::ScopedEnvironment lenient("ZUNO_NO_ERROR_ON_MISSING_INCLUDE", "1");
    ParserPtr parser = makeParser();
    // The same error paths once while files are left: a sanitizer's type
    // checks need files of their own the first time round.
    try {
      parseText(*parser, "#include \"missing.znscene\"\n#bogus\n"); // a text's source error is thrown
    } catch (const ZnUtils::Exception &) {
    }
    ZnTest::limitOpenFiles(32);
    const int parsed = parser->parseFile(file.c_str(), nullptr, nullptr);
    std::fprintf(stderr, "%d: %s\n", parsed, parser->getParseInfo().text.c_str());
    std::_Exit(0);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0),
              "0: Cannot open file \"[^\"]*/d[0-9]+\\.znscene\": Too many open files");
}

// A file that includes the next one twice, forty levels deep, asks for 2^40
// includes: the parse stops at the budget. Large files count by their bytes.
TEST(Includes, ABudgetBoundsTheIncludedBytesOfAParse) {
  ScratchDir dir;
  constexpr int kLevels = 40;
  for (int k = 0; k < kLevels; ++k) {
    const std::string next = "l" + std::to_string(k + 1) + ".znscene";
    dir.write("l" + std::to_string(k) + ".znscene", "#include \"" + next + "\"\n#include \"" + next + "\"\n");
  }
  dir.write("l" + std::to_string(kLevels) + ".znscene", "T x { v = 1; }\n");
  const std::string bomb = dir.write("bomb.znscene", "#include \"l0.znscene\"\n");
  dir.write("big.znscene", "T big { s = '" + std::string(3 << 20, 'b') + "'; }\n");
  const std::string big = dir.write("usesbig.znscene", "#include \"big.znscene\"\n");
  // Every include costs 64 KiB besides its bytes: a 64 MiB budget takes
  // 1024 includes of an empty file, and no more.
  dir.write("empty.znscene", "");
  std::string includes;
  for (int i = 0; i < 1000; ++i) includes += "#include \"empty.znscene\"\n";
  const std::string fanOut = dir.write("fanout.znscene", includes);
  const std::string wideFanOut = dir.write("widefanout.znscene", includes + includes);
  const std::string overrun = "Included files of this parse pass their budget of ";
  struct Case {
    const char *name;
    const char *budgetMiB;
    std::string file;
    bool parses;
  } cases[] = {
      {"include bomb", "1", bomb, false},
      {"3 MiB include over a 2 MiB budget", "2", big, false},
      {"3 MiB include within a 4 MiB budget", "4", big, true},
      {"3 MiB include within the default", nullptr, big, true},
      {"malformed setting keeps the default", "lots", big, true},
      {"1000 includes within a 64 MiB budget", "64", fanOut, true},
      {"2000 includes over a 64 MiB budget", "64", wideFanOut, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ZnTest::ScopedEnvironment budget(ZnUtils::Preprocessor::kIncludeBudgetVariable, c.budgetMiB);
    const std::string error = parseError(c.file);
    if (c.parses) {
      EXPECT_EQ(error, "");
    } else {
      const std::string mib = std::to_string(std::stoll(c.budgetMiB) << 20);
      EXPECT_EQ(error.rfind(overrun + mib + " bytes (ZNSCENE_INCLUDE_BUDGET_MB) at \"", 0), 0u) << error;
    }
  }
  // Each parse has its own budget.
  ZnTest::ScopedEnvironment budget(ZnUtils::Preprocessor::kIncludeBudgetVariable, "4");
  ParserPtr parser = makeParser();
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(parser->parseFile(big.c_str(), nullptr, nullptr), 1) << parser->getParseInfo().text.c_str();
}

// Cycles are found whatever name leads back to the file.
TEST(Includes, CyclesThroughOtherNamesOfAFile) {
  ScratchDir dir;
  std::filesystem::create_directories(dir.path() + "/inc");
  std::filesystem::create_symlink(dir.path() + "/self.znscene", dir.path() + "/link.znscene");
  struct Case {
    const char *include;
  } cases[] = {{"./self.znscene"}, {"inc/../self.znscene"}, {"link.znscene"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.include);
    const std::string self =
        dir.write("self.znscene", std::string("T a { v = 1; }\n#include \"") + c.include + "\"\n");
    EXPECT_EQ(parseError(self), "Recursive include of \"" + dir.path() + "/" + c.include + "\"");
  }
  // One file through two names, one after the other, is no cycle.
  dir.write("part.znscene", "T p { v = 2; }\n");
  const std::string twice = dir.write("twice.znscene", "#include \"part.znscene\"\n#include \"./part.znscene\"\n");
  EXPECT_EQ(parseError(twice), "");
}

// A literal is read back only from the text that was parsed: a file changed
// since gives an evaluation error, not other data.
TEST(Includes, AChangedFileIsNotReadBack) {
  ScratchDir dir;
  const std::string list = "T o { l = ListIntHex(\"0100000002000000\"); }\n";
  dir.write("inc.znscene", list);
  const std::string file = dir.write("main.znscene", "#include \"inc.znscene\"\n");
  ParserPtr parser = makeParser();
  ASSERT_EQ(parser->parseFile(file.c_str(), nullptr, nullptr), 1) << parser->getParseInfo().text.c_str();
  dir.write("inc.znscene", "T o { l = ListIntHex(\"030000000400000005000000\"); }\n");
  EXPECT_NE(evaluationError(*parser, "o", "l").find("Cannot read"), std::string::npos)
      << evaluationError(*parser, "o", "l");
}
