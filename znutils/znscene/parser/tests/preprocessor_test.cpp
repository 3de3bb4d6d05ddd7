// Sources, directives, includes and their search order.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "SceneTestUtil.h"
#include "znutils/core/DefaultProgress.h"
#include "znutils/testing/Command.h"
#include "znutils/testing/ScopedEnvironment.h"
#include "znutils/znscene/parser/Preprocessor.h"
#include "znutils/znscene/parser/ValuePrinter.h"

using namespace ZnSceneTest;
using ZnUtils::Preprocessor;

namespace {

// Reads until the -1 that marks the end of the input. Directives are carried out on the way, so
// the result is the text that the grammar would see. The character stays an int until it has been
// compared, because narrowing it first could confuse a byte with the end mark.
std::string readAll(Preprocessor &pre) {
  std::string out;
  for (int c = pre.getChar(); c != -1; c = pre.getChar())
    out.push_back(static_cast<char>(c));
  return out;
}

// Gives the value as text, so that a missing or non-numeric value shows up readably in a failed
// comparison.
std::string numberAt(ZnUtils::Parser &parser, const char *object, const char *property) {
  return ZnUtils::formatValue(valueOf(parser, object, property));
}

} // namespace

TEST(Preprocessor, ByteOrderMarkAndShortFiles) {
  ScratchDir dir;
  // The mark is dropped when all three of its bytes are there. A file that ends after two of them
  // must come back whole, so bytes read ahead while looking for the mark may not get lost. The
  // last case has nothing to read ahead at all.
  struct Case {
    std::string content;
    std::string chars;
  } cases[] = {{"\xEF\xBB\xBFT", "T"}, {"ab", "ab"}, {"\xEF\xBB", "\xEF\xBB"}, {"", ""}};
  for (const Case &c : cases) {
    std::string file = dir.write("bom.znscene", c.content);
    Preprocessor pre;
    ASSERT_EQ(pre.pushFile(file.c_str(), nullptr), 1);
    EXPECT_EQ(readAll(pre), c.chars);
  }
}

TEST(Preprocessor, TimeDirectives) {
  // Each case starts at time 10. In relative mode the fraction is added, so 3.75 gives 10.75 and 4
  // changes nothing, and the previous time stays 0. In absolute mode the number replaces the
  // current time and the old 10 becomes the previous one. Blanks before a directive are still
  // passed on, while any other character before it makes the whole line plain text.
  struct Case {
    int relative;
    const char *text;
    double previous, current;
    std::string chars;
  } cases[] = {
      {1, "#time 3.75\n", 0, 10.75, ""},
      {1, "#time 4\n", 0, 10, ""},
      {0, "#time 3.75\n", 10, 3.75, ""},
      {0, "  \t#time 2\nx", 10, 2, "  \tx"},
      {0, "a #time 2", 0, 10, "a #time 2"},
  };
  for (const Case &c : cases) {
    Preprocessor pre;
    pre.relativeTime = c.relative;
    pre.currentTime = 10;
    ZnUtils::CharString text(c.text);
    pre.pushBuffer(text, nullptr);
    EXPECT_EQ(readAll(pre), c.chars) << c.text;
    EXPECT_EQ(pre.currentTime, c.current) << c.text;
    EXPECT_EQ(pre.previousTime, c.previous) << c.text;
  }
}

TEST(Preprocessor, BadDirectivesAreSyntaxErrors) {
  // Besides malformed includes and an unknown directive, the list holds nan and inf, which the C
  // number functions would accept as numbers.
  const char *texts[] = {"#include <a.znscene>\n", "#include \"a.znscene\n", "#pragma once\n", "#time x\n",
                         "#time nan\n", "#time inf\n"};
  for (const char *text : texts) {
    std::string expected = std::string("Syntax error in preprocessor directive \"") + text;
    expected.pop_back(); // the line end is not part of the directive
    expected += "\"";
    // At the first character of a text the error reaches the caller; after
    // an object the grammar meets it and records it.
    ParserPtr parser = makeParser();
    std::string thrown;
    try {
      parseText(*parser, text);
    } catch (const ZnUtils::Exception &e) {
      thrown = e.getMessage().c_str();
    }
    EXPECT_EQ(thrown, expected) << text;
    ParserPtr later = makeParser();
    EXPECT_EQ(parseText(*later, std::string("T x { }\n") + text), 0) << text;
    EXPECT_EQ(later->getParseInfo().text.c_str(), expected) << text;
    EXPECT_EQ(later->getParseInfo().line, 2) << text;
  }
}

TEST(Preprocessor, IncludeSearchOrderAndLines) {
  ScratchDir dir;
  // Both include folders hold a file of this name with different values, so the value of s.v tells
  // which one was read.
  dir.write("first/shared.znscene", "T s { v = 1; }");
  dir.write("second/shared.znscene", "T s { v = 2; }");
  dir.write("second/only.znscene", "T o { v = 3; }");
  dir.write("main/local.znscene", "T l { v = 4; }");
  std::string main = dir.write("main/main.znscene", "#include \"shared.znscene\"\n"
                                                     "#include \"only.znscene\"\n"
                                                     "#include \"local.znscene\"\n"
                                                     "#include \"/no/such/dir/only.znscene\"\n"
                                                     "T m { v = 5; }\nT bad { v = ; }\n");
  ParserPtr parser = makeParser();
  // The folders are separated by semicolons and searched in the order given.
  parser->setIncludePaths((dir.path() + "/first;" + dir.path() + "/second").c_str(), 1);
  EXPECT_EQ(parser->parseFile(main.c_str(), nullptr, nullptr), 0);
  ZnUtils::ParseInfo info = parser->getParseInfo();
  EXPECT_EQ(info.line, 6); // lines after includes continue the including file's count
  EXPECT_EQ(std::string(info.fileName.c_str()), main);

  ParserPtr ok = makeParser();
  ok->setIncludePaths((dir.path() + "/first;" + dir.path() + "/second").c_str(), 1);
  // local.znscene is in neither include folder and is found beside the including file. The
  // absolute name leads to a folder that does not exist, and the file is then found by its last
  // part, only.znscene, in the second include folder.
  std::string good = dir.write("main/good.znscene", "#include \"shared.znscene\"\n#include \"only.znscene\"\n"
                                                     "#include \"local.znscene\"\n"
                                                     "#include \"/no/such/dir/only.znscene\"\n"
                                                     "T m { v = 5; s = \"x\"; }");
  ASSERT_EQ(ok->parseFile(good.c_str(), nullptr, nullptr), 1) << ok->getParseInfo().text.c_str();
  EXPECT_EQ(numberAt(*ok, "s", "v"), "1"); // the first include path that holds the file wins
  EXPECT_EQ(numberAt(*ok, "o", "v"), "3");
  EXPECT_EQ(numberAt(*ok, "l", "v"), "4");
  EXPECT_EQ(ok->getNumObjects(), 4); // "o" twice is one object
  // A string value remembers the directory of the file it was written in, without a slash at the
  // end.
  EXPECT_STREQ(valueOf(*ok, "m", "s").sourceDirectory().c_str(), (dir.path() + "/main").c_str());
}

TEST(Preprocessor, ErrorsInIncludedFilesNameThatFile) {
  ScratchDir dir;
  // The mistake is on the third line of this file, while the include is on the second line of the
  // outer one. The two numbers differ, so the test shows whose lines are counted.
  std::string inner = dir.write("inner.znscene", "T a {\n\n v = 1 +; }");
  std::string main = dir.write("outer.znscene", "\n#include \"inner.znscene\"\n");
  ParserPtr parser = makeParser();
  EXPECT_EQ(parser->parseFile(main.c_str(), nullptr, nullptr), 0);
  ZnUtils::ParseInfo info = parser->getParseInfo();
  EXPECT_EQ(std::string(info.fileName.c_str()), inner);
  EXPECT_EQ(info.line, 3);
  EXPECT_STREQ(info.text.c_str(), "Token \";\" not recognized as valid token");
}

TEST(Preprocessor, MissingFilesAndIncludes) {
  ScratchDir dir;
  ParserPtr parser = makeParser();
  std::string missing = dir.path() + "/none.znscene";
  EXPECT_EQ(parser->parseFile(missing.c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(parser->getParseInfo().line, 0);
  EXPECT_EQ(std::string(parser->getParseInfo().fileName.c_str()), missing);
  EXPECT_EQ(std::string(parser->getParseInfo().text.c_str()), "No file \"" + missing + "\" exists");

  // No include paths are set, so the message gives the name resolved against the folder of the
  // including file.
  std::string main = dir.write("m.znscene", "#include \"gone.znscene\"\nT a { v = 1; }");
  EXPECT_EQ(parser->parseFile(main.c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(std::string(parser->getParseInfo().text.c_str()), "No file \"" + dir.path() + "/gone.znscene\" exists");

}

// The two environment switches are read once per process, when first
// needed: each case runs in a process of its own, started afresh.
template <class Body> void inFreshProcess(Body body) {
  // In this style the child process starts the test program again and runs this test from its
  // beginning, instead of continuing a copy of the current process in which the switches may
  // already have been read. Files that the test prepares before this call are therefore written
  // again in the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Failed expectations inside the child do not reach the parent by themselves, so they are turned
  // into exit code 1. That includes a failed ASSERT, which merely returns from the body. _Exit
  // does not flush the standard streams, so stdout is flushed by hand to keep the messages.
  EXPECT_EXIT(
      {
        body();
        std::fflush(stdout);
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(PreprocessorDeathTest, MissingIncludesAreLenientForTheWholeProcess) {
  ScratchDir dir;
  const std::string main = dir.write("m.znscene", "#include \"gone.znscene\"\nT a { v = 1; }");
  inFreshProcess([&] {
    {
      // The variable lasts until the end of this block, and the missing include inside it fixes
      // the lenient setting for the rest of the process.
      ZnTest::ScopedEnvironment lenientIncludes("ZUNO_NO_ERROR_ON_MISSING_INCLUDE", "1");
      ParserPtr lenient = makeParser();
      EXPECT_EQ(lenient->parseFile(main.c_str(), nullptr, nullptr), 1);
      EXPECT_NE(lenient->findObject("a"), nullptr);
    }
    ParserPtr later = makeParser(); // made after the variable is gone
    EXPECT_EQ(later->parseFile(main.c_str(), nullptr, nullptr), 1);
  });
  // The opposite order: the first missing include is met without the variable, so setting it later
  // must not make the process lenient.
  inFreshProcess([&] {
    ParserPtr strict = makeParser();
    EXPECT_EQ(strict->parseFile(main.c_str(), nullptr, nullptr), 0);
    ZnTest::ScopedEnvironment lenientIncludes("ZUNO_NO_ERROR_ON_MISSING_INCLUDE", "1");
    ParserPtr later = makeParser(); // the switch was read at the first missing include
    EXPECT_EQ(later->parseFile(main.c_str(), nullptr, nullptr), 0);
  });
}

// Text parsed from memory reports a progress step per KiB like a file, but
// no total.
TEST(Preprocessor, MemorySourcesReportProgressSteps) {
  // Records steps and totals separately, so the test can tell a total that was never announced
  // from one that was announced as 0.
  struct Steps : ZnUtils::DefaultProgress {
    Steps() : DefaultProgress(0) {}
    void setProgress(int step) override { steps.push_back(step); }
    void setTotal(int n) override { totals.push_back(n); }
    std::vector<int> steps, totals;
  } progress;
  std::string text;
  // A line has 15 characters, so the loop ends at 3000 bytes. That is two full KiB and a
  // remainder, which gives the steps 1 and 2 and no third one.
  while (text.size() < 3000)
    text += "T a { v = 1; }\n";
  ParserPtr parser = makeParser();
  ASSERT_EQ(parser->parseBuffer(ZnUtils::CharString(text.c_str()), &progress, nullptr, nullptr, 0), 1);
  EXPECT_EQ(progress.steps, (std::vector<int>{1, 2}));
  EXPECT_TRUE(progress.totals.empty());
}

// Reading a FIFO without a writer, or a device, would block or never end:
// such includes are refused before they are opened, also in lenient mode.
TEST(Preprocessor, IncludesOfSpecialFilesAreRefusedAtOnce) {
  ScratchDir dir;
  const std::string fifo = dir.path() + "/pipe.znscene";
  if (ZnTest::runCommand("mkfifo '" + fifo + "'").exitCode != 0)
    GTEST_SKIP() << "mkfifo is not available";
  // The link is an ordinary directory entry whose target is the FIFO, so the check has to look at
  // what the link leads to.
  std::filesystem::create_symlink(fifo, dir.path() + "/link.znscene");
  ZnTest::ScopedEnvironment lenientIncludes("ZUNO_NO_ERROR_ON_MISSING_INCLUDE", "1");
  // Each case pairs the name as written in the include with the path the message must show. For
  // the link that is the path of the link, not of its target.
  struct Case {
    const char *include;
    std::string refused;
  } cases[] = {{"pipe.znscene", fifo},
               {"/dev/zero", "/dev/zero"},
               {"link.znscene", dir.path() + "/link.znscene"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.include);
    std::string main = dir.write("main.znscene", std::string("T a { v = 1; }\n#include \"") + c.include + "\"\n");
    ParserPtr parser = makeParser();
    EXPECT_EQ(parser->parseFile(main.c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(std::string(parser->getParseInfo().text.c_str()),
              "Cannot open file \"" + c.refused + "\": not a regular file");
  }
  ParserPtr parser = makeParser();
  EXPECT_EQ(parser->parseFile(fifo.c_str(), nullptr, nullptr), 0); // a scene file itself likewise
  EXPECT_EQ(std::string(parser->getParseInfo().text.c_str()), "Cannot open file \"" + fifo + "\": not a regular file");
}

TEST(Preprocessor, RecursiveIncludesAreErrors) {
  ScratchDir dir;
  dir.write("self.znscene", "#include \"self.znscene\"\n");
  dir.write("a.znscene", "T x { v = 1; }\n#include \"b.znscene\"\n");
  dir.write("b.znscene", "#include \"a.znscene\"\n");
  struct Case {
    const char *file;
    const char *loop;
    bool atALine; // found while the grammar reads, not at the first character
  } cases[] = {{"self.znscene", "self.znscene", false}, {"a.znscene", "a.znscene", true}};
  for (const Case &c : cases) {
    ParserPtr parser = makeParser();
    std::string file = dir.path() + "/" + c.file;
    EXPECT_EQ(parser->parseFile(file.c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(std::string(parser->getParseInfo().text.c_str()),
              "Recursive include of \"" + dir.path() + "/" + c.loop + "\"");
    EXPECT_EQ(parser->getParseInfo().line > 0, c.atALine);
  }
  // Including the same file twice in a row is no cycle.
  std::string twice = dir.write("twice.znscene", "#include \"a2.znscene\"\n#include \"a2.znscene\"\n");
  dir.write("a2.znscene", "T y { v = 2; }\n");
  ParserPtr parser = makeParser();
  EXPECT_EQ(parser->parseFile(twice.c_str(), nullptr, nullptr), 1) << parser->getParseInfo().text.c_str();
}

TEST(Preprocessor, IncludePathListKeepsEmptyParts) {
  ScratchDir dir;
  dir.write("lib/x.znscene", "T x { v = 7; }");
  ParserPtr parser = makeParser();
  // The list has an empty part in the middle and one at the end. Neither these nor the folders a
  // and b, which the test does not create, may keep the search from reaching the folder given in
  // the next call.
  parser->setIncludePaths("a;;b;", 0);
  parser->setIncludePaths((dir.path() + "/lib").c_str(), 0);
  // The scene file is in another folder than x.znscene, so the include can succeed only through
  // the include paths.
  std::string main = dir.write("main/m.znscene", "#include \"x.znscene\"\n");
  ASSERT_EQ(parser->parseFile(main.c_str(), nullptr, nullptr), 1) << parser->getParseInfo().text.c_str();
  EXPECT_EQ(numberAt(*parser, "x", "v"), "7");
}

TEST(PreprocessorDeathTest, FollowingIncludeFoldersNeverChangesTheWorkingDirectory) {
  ScratchDir dir;
  dir.write("scenes/part.znscene", "T p { v = 1; }");
  std::string main = dir.write("scenes/main.znscene", "#include \"part.znscene\"\n");
  dir.write("scenes/next.znscene", "T n { v = 2; }");
  // Taken before any parsing, so the comparison below shows whether reading the scenes moved the
  // process to another folder.
  const std::filesystem::path before = std::filesystem::current_path();
  inFreshProcess([&] {
    ZnTest::ScopedEnvironment changeFolders("ZUNO_CHDIR_ON_INCLUDE", "1");
    ParserPtr parser = makeParser();
    ASSERT_EQ(parser->parseFile(main.c_str(), nullptr, nullptr), 1);
    // A relative root name resolves against the folder of the file read last.
    ASSERT_EQ(parser->parseFile("next.znscene", nullptr, nullptr), 1) << parser->getParseInfo().text.c_str();
    EXPECT_EQ(numberAt(*parser, "n", "v"), "2");
    EXPECT_EQ(before, std::filesystem::current_path());

    // Each file read tells the folder its relative names now resolve against.
    struct Infos : ZnUtils::DefaultProgress {
      Infos() : DefaultProgress(0) {}
      // Formats each message the way a real progress output would and keeps it whatever its level.
      // Text beyond 1023 characters is cut off.
      void vprint(int, const char *format, va_list args) override {
        char text[1024];
        std::vsnprintf(text, sizeof text, format, args);
        lines.emplace_back(text);
      }
      std::vector<std::string> lines;
    } progress;
    ASSERT_EQ(parser->parseFile(main.c_str(), nullptr, &progress), 1);
    const std::string expected = "Current directory changed to \"" + dir.path() + "/scenes\"";
    // The messages are compared as whole lines, so they must not carry a line break. Both files
    // are in the same folder, and the message is still expected twice: it is given for each file
    // read, not for each change of folder.
    EXPECT_EQ(std::count(progress.lines.begin(), progress.lines.end(), expected), 2); // the root and its include
  });
}
