// The znscene_dump tool run as a child process: its options, where its
// messages go and its exit status.

#include <gtest/gtest.h>

#include <string>

#include "ToolVersion.h"
#include "znutils/testing/Command.h"
#include "znutils/testing/TempDir.h"

TEST(ZnsceneDump, OptionsAndErrors) {
  ZnTest::TempDir dir("znscene_dump_test");
  // v goes from 0 at time 0 to 10 at time 10, so a value in between equals the time asked for.
  // With --hold the earlier key's value stays, which is why time 3 prints 0.
  const std::string scene = dir.write("s.znscene", "#time 0\nT o { v = 0; }\n#time 10\nT o { v = 10; }\n");
  const std::string bad = dir.write("bad.znscene", "T o { v = ; }\n");
  const std::string err = dir.file("err.txt");
  const std::string missing = dir.file("nosuch.znscene");
  struct Case {
    std::string args;
    // 0 for success, 2 for a wrong command line, 1 for a scene that cannot be opened or parsed.
    int status;
    std::string out, error; // what stdout and stderr begin with ("" for nothing)
  } cases[] = {
      {"--help", 0, "usage: znscene_dump [options] scene.znscene", ""},
      {"-h", 0, "usage: znscene_dump", ""},
      {"--version", 0, std::string("znscene_dump ") + ZnVersion::version() + " (build ", ""},
      {"--time 2.5 " + scene, 0, "T o\n  v = 2.5\n", ""},
      {"-t 3 --hold " + scene, 0, "T o\n  v = 0\n", ""},
      {"--time abc " + scene, 2, "",
       "znscene_dump: option '--time': malformed number 'abc' (expected a finite number)\n"},
      {"--time nan " + scene, 2, "",
       "znscene_dump: option '--time': malformed number 'nan' (expected a finite number)\n"},
      {scene + " --time", 2, "", "znscene_dump: option '--time' needs a value\n"},
      {"--bogus " + scene, 2, "", "znscene_dump: unknown option '--bogus'\n"},
      {"-x " + scene, 2, "", "znscene_dump: unknown option '-x'\n"},
      {"", 2, "", "znscene_dump: missing scene.znscene\n"},
      {scene + " other.znscene", 2, "", "znscene_dump: unexpected argument 'other.znscene'\n"},
      {bad, 1, "", "znscene_dump: " + bad + ":1: "},
      // A file that cannot be opened has no line 0.
      {missing, 1, "", "znscene_dump: " + missing + ": "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    // stderr goes to a file of its own, so the captured output holds stdout alone. The redirection
    // empties that file on each run, and no message carries over to the next case.
    ZnTest::CommandResult r = ZnTest::runCommand(std::string(ZNSCENE_DUMP_PATH) + " " + c.args + " 2>" + err);
    EXPECT_EQ(r.exitCode, c.status);
    // rfind from position 0 tests for a prefix. An empty prefix matches any text, so the next
    // check is what proves that nothing was printed when nothing is expected.
    EXPECT_EQ(r.output.rfind(c.out, 0), 0u) << r.output;
    EXPECT_EQ(r.output.empty(), c.out.empty()) << r.output;
    const std::string text = ZnTest::runCommand("cat " + err).output;
    EXPECT_EQ(text.rfind(c.error, 0), 0u) << text;
    EXPECT_EQ(text.empty(), c.error.empty()) << text;
  }
}
