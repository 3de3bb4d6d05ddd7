/*
 * Runs the command line parser on small argument lists and checks the status, the printed text and
 * the options it fills in. The tests are mostly tables of cases: each row becomes an argument
 * list, goes through one helper that captures stdout, and is compared with the expected message or
 * option values. The argument strings stay owned by the test, because the options keep pointers
 * into them, so they must still exist when the options are inspected. The last test leaves the
 * parser aside and checks the option table and its lookup directly.
 */
#include <cctype>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tessaconv/CommandLine.h"
#include "tessaconv/OptionTable.h"

namespace {

// What one run of the parser gives back: its return value, which these tests expect to be 0 or -1,
// and the text it wrote to stdout meanwhile.
struct Parsed {
  int status;
  std::string output;
};

// The options borrow the argument texts: args must outlive o.
Parsed parse(std::vector<std::string> &args, ConversionOptions &o) {
  // Takes the place of argv[0]. It is static so that the pointer to its characters stays good
  // after the call returns, and a non-const string because argv needs writable char pointers.
  static std::string program = "tessaconv";
  // The vector gets no closing null pointer, so argc is the sole bound on the list. With two
  // arguments argc is 3, the program name included.
  std::vector<char *> argv{program.data()};
  for (std::string &a : args)
    argv.push_back(a.data());
  // GoogleTest allows one stdout capture at a time, so each start here needs the matching
  // GetCapturedStdout below. Leaving the function between the two would break the next call.
  testing::internal::CaptureStdout();
  const int status = parseCommandLine(static_cast<int>(argv.size()), argv.data(), o);
  // Fetching the text also ends the capture, so failures reported by the caller afterwards appear
  // on the real stdout again.
  return {status, testing::internal::GetCapturedStdout()};
}

} // namespace

// Each row holds one bad command line and the exact text it must print. A nan for -smoothAngle
// gets the range message, so it converts as a number but does not pass as a positive one. The last
// row has two errors, -frame -1 and -padding 0, and expects the message of the first alone, which
// shows that parsing stops there.
TEST(CommandLine, ValueErrorsPrintTheirMessageAndStop) {
  struct Case {
    std::vector<std::string> args;
    const char *message;
  } cases[] = {
      {{"in.obj", "-frame"}, "Frame index expected after -frame.\n"},
      {{"in.obj", "-frame", "x"}, "Number expected for frame index.\n"},
      {{"in.obj", "-frame", "-1"}, "Frame index must be a non-negative number.\n"},
      {{"in.obj", "-padding", "0"}, "Frame padding must be a number between 1 and 10.\n"},
      {{"in.obj", "-padding", "11"}, "Frame padding must be a number between 1 and 10.\n"},
      {{"in.obj", "-padding", "z"}, "Integer number expected for frame padding.\n"},
      {{"in.obj", "-fps", "-2"}, "Frames per second must be a positive number.\n"},
      {{"in.obj", "-smoothAngle", "nan"}, "Smooth andgle must be a positive number.\n"},
      {{"in.obj", "-mapChannel", "-1"}, "Mapping channel index must be a non-negative number.\n"},
      {{"in.obj", "-mapChannel", "100"}, "Mapping channel index must be less than 100.\n"},
      {{"in.obj", "-mapChannel", "100000"}, "Mapping channel index must be less than 100.\n"},
      {{"in.obj", "-previewFaces", "-1"}, "Number of preview faces must be a non-negative number.\n"},
      {{"in.obj", "-previewType", "fast"}, "Invalid preview type (expected clustering/edge_collapse/combined)\n"},
      {{"in.obj", "-facesPerVoxel", "0"}, "Faces per voxel must be a positive number.\n"},
      {{"in.obj", "-segmentsPerVoxel"}, "Number of segments expected after -segmentsPerVoxel.\n"},
      {{"in.obj", "-particlesPerVoxel", "-5"}, "Particles per voxel must be a positive number.\n"},
      {{"in.obj", "-hairWidthMultiplier", "0"}, "Hair width multiplier must be a positive number.\n"},
      {{"in.obj", "-particleWidthMultiplier", "q"}, "Float number expected for particle width multiplier.\n"},
      {{"in.obj", "-pointSize", "-1"}, "Point size must be a non-negative number.\n"},
      {{"in.obj", "-velocityOffset"}, "Float number expected after -velocityOffset.\n"},
      {{"in.obj", "-velocityAttrName"}, "Name of the attribute expected after -velocityAttrName.\n"},
      {{"in.obj", "-znsceneNodeName"}, "Node name expected after -znsceneNodeName.\n"},
      {{"in.obj", "-znsceneFrames"}, "Expecting frameStart[-frameEnd]\n"},
      {{"in.obj", "-znsceneFrames", "a"}, "Expecting frameStart[-frameEnd]\n"},
      {{"in.obj", "-alembicMode", "m"}, "Integer number expected for -alembicMode.\n"},
      {{"in.obj", "-subdivisionLevel", "-1"}, "Subdivision level must be a non-negative number.\n"},
      {{"in.obj", "-subdivideUVs", "y"}, "Integer value 0 or 1 expected after -subdivideUVs.\n"},
      {{"in.obj", "-preserveMapBordersMode", "some"},
       "Mode \"none\", \"internal\" or \"all\" expected after -preserveMapBordersMode.\n"},
      {{"in.obj", "-verboseLevel", "v"}, "Integer value expected after -verboseLevel.\n"},
      {{"in.obj", "out.znmesh", "third"}, "Unrecognized argument \"third\"\n"},
      {{"in.obj", "-frame", "-1", "-padding", "0"}, "Frame index must be a non-negative number.\n"},
  };
  // The loop variable is a non-const reference because parse takes writable pointers into the
  // argument strings.
  for (Case &c : cases) {
    // Fresh options for each row keep a value stored by one case from hiding a fault in the next.
    ConversionOptions o;
    const Parsed p = parse(c.args, o);
    EXPECT_EQ(p.status, -1) << c.message;
    // The whole output is compared, so an extra line, a second message or a missing newline fails
    // the row just as a wrong word does.
    EXPECT_EQ(p.output, c.message);
  }
}

TEST(CommandLine, EveryValueMessageOfTheOptionTable) {
  // Each option's messages for a missing value, a value that does not
  // convert and one out of range, row by row.
  struct Row {
    // A null value means that the option is the last word of the command line, which is how a
    // missing value is produced.
    const char *option, *value, *message;
  } rows[] = {
      {"-frame", nullptr, "Frame index expected after -frame.\n"},
      {"-frame", "x", "Number expected for frame index.\n"},
      {"-frame", "-1", "Frame index must be a non-negative number.\n"},
      {"-padding", nullptr, "Frame padding expected after -padding.\n"},
      {"-padding", "x", "Integer number expected for frame padding.\n"},
      {"-padding", "11", "Frame padding must be a number between 1 and 10.\n"},
      {"-fps", nullptr, "Frames per second expected after -fps.\n"},
      {"-fps", "x", "Floating point number expected for fps value.\n"},
      {"-fps", "-1", "Frames per second must be a positive number.\n"},
      {"-smoothAngle", nullptr, "Angle expected after -smoothAngle.\n"},
      {"-smoothAngle", "x", "Floating point number expected for smooth angle value.\n"},
      {"-smoothAngle", "-1", "Smooth andgle must be a positive number.\n"},
      {"-mapChannel", nullptr, "Mapping channel index expected after -mapChannel.\n"},
      {"-mapChannel", "x", "Integer number expected for mapping channel index.\n"},
      {"-mapChannel", "-1", "Mapping channel index must be a non-negative number.\n"},
      {"-previewFaces", nullptr, "Number of preview faces expected after -previewFaces.\n"},
      {"-previewFaces", "x", "Integer number expected for number of preview faces.\n"},
      {"-previewFaces", "-1", "Number of preview faces must be a non-negative number.\n"},
      {"-previewType", nullptr, "Preview type expected after -previewType.\n"},
      {"-previewType", "best", "Invalid preview type (expected clustering/edge_collapse/combined)\n"},
      {"-previewHairs", nullptr, "Number of preview hairs expected after -previewHairs.\n"},
      {"-previewHairs", "x", "Integer number expected for number of preview hairs.\n"},
      {"-previewHairs", "-1", "Number of preview hairs must be a non-negative number.\n"},
      {"-previewParticles", nullptr, "Number of preview particles expected after -previewParticles.\n"},
      {"-previewParticles", "x", "Integer number expected for number of preview particles.\n"},
      {"-previewParticles", "-1", "Number of preview particles must be a non-negative number.\n"},
      {"-facesPerVoxel", nullptr, "Number of faces expected after -facesPerVoxel.\n"},
      {"-facesPerVoxel", "x", "Integer number expected for number of faces per voxel.\n"},
      {"-facesPerVoxel", "0", "Faces per voxel must be a positive number.\n"},
      {"-segmentsPerVoxel", nullptr, "Number of segments expected after -segmentsPerVoxel.\n"},
      {"-segmentsPerVoxel", "x", "Integer number expected for number of segments per voxel.\n"},
      {"-segmentsPerVoxel", "0", "Segments per voxel must be a positive number.\n"},
      {"-particlesPerVoxel", nullptr, "Number of particles expected after -particlesPerVoxel.\n"},
      {"-particlesPerVoxel", "x", "Integer number expected for number of particles per voxel.\n"},
      {"-particlesPerVoxel", "0", "Particles per voxel must be a positive number.\n"},
      {"-hairWidthMultiplier", nullptr, "Float number expected after -hairWidthMultiplier.\n"},
      {"-hairWidthMultiplier", "x", "Float number expected for hair width multiplier.\n"},
      {"-hairWidthMultiplier", "0", "Hair width multiplier must be a positive number.\n"},
      {"-particleWidthMultiplier", nullptr, "Float number expected after -particleWidthMultiplier.\n"},
      {"-particleWidthMultiplier", "x", "Float number expected for particle width multiplier.\n"},
      {"-particleWidthMultiplier", "0", "Particle width multiplier must be a positive number.\n"},
      {"-velocityAttrName", nullptr, "Name of the attribute expected after -velocityAttrName.\n"},
      {"-pointSize", nullptr, "Float number expected after -pointSize.\n"},
      {"-pointSize", "x", "Float number expected for point size.\n"},
      {"-pointSize", "-1", "Point size must be a non-negative number.\n"},
      {"-velocityOffset", nullptr, "Float number expected after -velocityOffset.\n"},
      {"-velocityOffset", "x", "Float number expected for velocity offset.\n"},
      {"-znsceneNodeName", nullptr, "Node name expected after -znsceneNodeName.\n"},
      {"-znsceneFrames", nullptr, "Expecting frameStart[-frameEnd]\n"},
      {"-znsceneFrames", "x", "Expecting frameStart[-frameEnd]\n"},
      {"-alembicMode", nullptr, "Number expected after -alembicMode.\n"},
      {"-alembicMode", "x", "Integer number expected for -alembicMode.\n"},
      {"-subdivisionLevel", nullptr, "Number expected after -subdivisionLevel.\n"},
      {"-subdivisionLevel", "x", "Integer number expected subdivision level.\n"},
      {"-subdivisionLevel", "-1", "Subdivision level must be a non-negative number.\n"},
      {"-subdivideUVs", nullptr, "Integer value 0 or 1 expected after -subdivideUVs.\n"},
      {"-subdivideUVs", "y", "Integer value 0 or 1 expected after -subdivideUVs.\n"},
      {"-preserveMapBordersMode", nullptr, "Mode \"none\", \"internal\" or \"all\" expected after -preserveMapBordersMode.\n"},
      {"-preserveMapBordersMode", "most", "Mode \"none\", \"internal\" or \"all\" expected after -preserveMapBordersMode.\n"},
      {"-verboseLevel", nullptr, "Integer value expected after -verboseLevel.\n"},
      {"-verboseLevel", "v", "Integer value expected after -verboseLevel.\n"},
  };
  for (const Row &r : rows) {
    ConversionOptions o;
    std::vector<std::string> args{"in.obj", r.option};
    // Rows with a value get one more valid flag behind it. Rows without a value must end at the
    // option itself, since a word after it could be taken as the value and the missing-value
    // message would not be tested.
    if (r.value) {
      args.push_back(r.value);
      args.push_back("-mergeFiles"); // never reached
    }
    const Parsed p = parse(args, o);
    // The row's option and value are streamed into the failure text, with an empty string for a
    // null value, because streaming a null char pointer is not allowed.
    EXPECT_EQ(p.status, -1) << r.option << " " << (r.value ? r.value : "");
    EXPECT_EQ(p.output, r.message) << r.option << " " << (r.value ? r.value : "");
    // Still 0 means that the parser did not go on to the trailing -mergeFiles after the error. In
    // the rows without a value the flag is not on the command line, so the check holds there
    // trivially.
    EXPECT_EQ(o.mergeFiles, 0) << r.option;
  }
}

// Accepted command lines, each with a predicate on the resulting options. Integers follow the C
// prefixes: 0x0A is 10, and 012 is octal, 8 + 2 = 10. An -alembicMode of 7 becomes 0 while -3 is
// kept. For -znsceneFrames, 3-9 gives start 3 and end 9, and a lone 5 leaves the end at -1. The
// two normal flips combine into one value, 2 + 4 = 6.
TEST(CommandLine, ValuesAndFlagsReachTheOptions) {
  struct Case {
    std::vector<std::string> args;
    // The rows pass generic lambdas; auto & deduces a const reference here, so a check can read
    // the options but not change them.
    std::function<bool(const ConversionOptions &)> check;
    const char *what;
  } cases[] = {
      {{"in", "-padding", "0x0A"}, [](auto &o) { return o.padding == 10; }, "hex padding"},
      {{"in", "-padding", "012"}, [](auto &o) { return o.padding == 10; }, "octal padding"},
      {{"in", "-previewFaces", "0"}, [](auto &o) { return o.previewFaces == 0; }, "zero preview faces"},
      {{"in", "-pointSize", "0"}, [](auto &o) { return o.pointSize == 0.0f; }, "zero point size"},
      {{"in", "-alembicMode", "7"}, [](auto &o) { return o.alembicMode == 0; }, "alembic mode above 1"},
      {{"in", "-alembicMode", "-3"}, [](auto &o) { return o.alembicMode == -3; }, "negative alembic mode"},
      {{"in", "-znsceneFrames", "5"},
       [](auto &o) { return o.znsceneFrameStart == 5 && o.znsceneFrameEnd == -1; },
       "frame start"},
      {{"in", "-znsceneFrames", "3-9"},
       [](auto &o) { return o.znsceneFrameStart == 3 && o.znsceneFrameEnd == 9; },
       "frame range"},
      {{"in", "-VERBOSELEVEL", "0"}, [](auto &o) { return o.verbosity == 0; }, "option case"},
      {{"in", "-subdivisionLevel", "99"}, [](auto &o) { return o.subdivisionLevel == 99; }, "any level at least 0"},
      {{"in", "-frame", "4.7"}, [](auto &o) { return o.frame == 4.7f && o.frameGiven == 1; }, "frame"},
      {{"in", "-smoothAngle", "30"},
       [](auto &o) { return o.smoothAngle == 30.0f && o.smoothNormals == 1; },
       "smooth angle"},
      {{"in", "-flipVertexNormals", "-flipFaceNormals"}, [](auto &o) { return o.normalFlip == 6; }, "flips"},
      {{"in", "-previewType", "EDGE_COLLAPSE"}, [](auto &o) { return o.previewType == 2; }, "preview word"},
      {{"in", "-preserveMapBordersMode", "All"}, [](auto &o) { return o.preserveMapBordersMode == 2; }, "borders word"},
      {{"in", "-disableColorSetPacking", "-mergeVoxels"},
       [](auto &o) { return o.colorSetPacking == 0 && o.mergeVoxels == 1; },
       "exact flags"},
      {{"-mergevoxels"},
       [](auto &o) { return o.mergeVoxels == 0 && std::string(o.inputFile) == "-mergevoxels"; },
       "exact-case flag taken as the input name"},
      {{"in", "out", "-velocityAttrName", "vel", "-fps", "30"},
       [](auto &o) { return o.velocityAttrName == "vel" && o.fps == 30.0f && std::string(o.outputFile) == "out"; },
       "text and float"},
      {{"-info"}, [](auto &o) { return o.info == 1 && o.inputFile == nullptr; }, "no input pattern"},
  };
  for (Case &c : cases) {
    ConversionOptions o;
    // Some checks read inputFile or outputFile, which point into the strings of c.args, so the
    // row's own list is parsed and not a temporary copy.
    const Parsed p = parse(c.args, o);
    // The captured output is added to the failure text, so a rejected command line shows the
    // parser's own message.
    EXPECT_EQ(p.status, 0) << c.what << ": " << p.output;
    EXPECT_TRUE(c.check(o)) << c.what;
  }
}

TEST(CommandLine, AWordThatIsNoOptionTakesAFreeNameSlot) {
  // A misspelt option is a name while a slot is free, and the third bare
  // word once both are taken.
  for (const char *name : {"-mergevoxels", "-foo", "-"}) {
    // The first word fills the input name, leaving the output name free for the unknown word. The
    // options are declared inside the loop so that both slots start empty for each name.
    ConversionOptions o;
    std::vector<std::string> args{"in", name};
    const Parsed p = parse(args, o);
    EXPECT_EQ(p.status, 0) << name;
    // A null output name ends the whole test here, before the string comparison, and the remaining
    // names are not tried.
    ASSERT_NE(o.outputFile, nullptr) << name;
    EXPECT_STREQ(o.outputFile, name);
    // The lower-case -mergevoxels must not switch on the flag whose exact spelling is
    // -mergeVoxels; for the other names this simply confirms the default.
    EXPECT_EQ(o.mergeVoxels, 0) << name;
    // A second options object is needed because the first already has both names filled; here in
    // and out take the slots, and the same word comes third.
    ConversionOptions third;
    std::vector<std::string> three{"in", "out", name};
    const Parsed q = parse(three, third);
    EXPECT_EQ(q.status, -1) << name;
    EXPECT_EQ(q.output, std::string("Unrecognized argument \"") + name + "\"\n");
  }
}

// Repeating the same flip is no conflict and prints nothing. Each change to a different flip
// prints the warning once and replaces the earlier choice: -flipYPosZ, -flipXPosZ, -flipYZ changes
// twice, so two warnings are expected and the flip ends as 2, the value of -flipYZ.
TEST(CommandLine, AxisFlipsExcludeEachOther) {
  const std::string warning = "Warning - invalid command options: axis flip options are self-exclusive and cannot "
                              "be combined! Last axis flip option will be used!\n";
  struct Case {
    std::vector<std::string> args;
    int flip;
    std::string output;
  } cases[] = {
      {{"in", "-flipYZ", "-flipYZ"}, 2, ""},
      {{"in", "-flipYZ", "-flipXPosZ"}, 3, warning},
      {{"in", "-flipYPosZ", "-flipXPosZ", "-flipYZ"}, 2, warning + warning},
  };
  for (Case &c : cases) {
    ConversionOptions o;
    const Parsed p = parse(c.args, o);
    // A conflict between flips is a warning and not an error, so the status stays 0 although
    // something was printed.
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(o.axisFlip, c.flip);
    EXPECT_EQ(p.output, c.output);
  }
}

TEST(OptionTable, EveryRowIsFoundByItsNameOnly) {
  size_t count = 0;
  const OptionDesc *rows = optionTable(&count);
  // With an empty table the loop below would pass without checking anything, so the test stops
  // here.
  ASSERT_GT(count, 0u);
  for (size_t i = 0; i < count; ++i) {
    // Comparing addresses and not just names also catches duplicates: if two rows shared a name,
    // the lookup could return one of them at most, and the other row would fail.
    EXPECT_EQ(findOption(rows[i].name), &rows[i]) << rows[i].name;
    std::string upper = rows[i].name;
    // The cast to unsigned char matters because toupper is undefined for negative char values.
    for (char &c : upper)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A row marked exactCase must not be found in upper case, while the others must lead back to
    // the same row. This relies on each exactCase name having at least one lower-case letter;
    // otherwise its upper-case form would be the name itself.
    EXPECT_EQ(findOption(upper.c_str()), rows[i].exactCase ? nullptr : &rows[i]) << upper;
    EXPECT_NE(rows[i].apply, nullptr);
    // The null test comes first, so the description's first character is read only when there is a
    // text; an empty description fails as well.
    EXPECT_TRUE(rows[i].description && *rows[i].description) << rows[i].name;
  }
  // An unknown name gives null, not a default row.
  EXPECT_EQ(findOption("-noSuchOption"), nullptr);
}
