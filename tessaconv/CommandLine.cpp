#include "tessaconv/CommandLine.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include "znutils/core/platform/System.h"

namespace {

/// Messages of one value option: value missing, value not converting, out of range.
struct ValueMessages {
  const char *missing;
  const char *noConvert;
  const char *range;
};

bool readInt(const char *text, int32_t &value) {
  int v = 0;
  if (std::sscanf(text, "%i", &v) != 1)
    return false;
  value = v;
  return true;
}

bool readFloat(const char *text, float &value) { return std::sscanf(text, "%f", &value) == 1; }

class OptionParser {
public:
  OptionParser(int argc, char **argv, ConversionOptions &o) : argc_(argc), argv_(argv), o_(o) {}

  int run() {
    for (i_ = 1; i_ < argc_; ++i_) {
      const char *arg = argv_[i_];
      int status = 0;
      if (!handleOption(arg, status)) {
        if (!o_.inputFile) {
          o_.inputFile = arg;
        } else if (!o_.outputFile) {
          o_.outputFile = arg;
        } else {
          std::printf("Unrecognized argument \"%s\"\n", arg);
          return -1;
        }
      }
      if (status)
        return status;
    }
    return 0;
  }

private:
  // Fails with `message`; the run ends with -1.
  bool fail(const char *message, int &status) {
    std::fputs(message, stdout);
    status = -1;
    return true;
  }

  // The next argument, or null after printing `missing`.
  const char *value(const char *missing, int &status) {
    if (i_ + 1 >= argc_) {
      fail(missing, status);
      return nullptr;
    }
    return argv_[++i_];
  }

  bool intOption(const ValueMessages &m, int32_t &field, const std::function<bool(int32_t)> &valid, int &status) {
    const char *text = value(m.missing, status);
    if (!text)
      return true;
    int32_t v = 0;
    if (!readInt(text, v))
      return fail(m.noConvert, status);
    if (valid && !valid(v))
      return fail(m.range, status);
    field = v;
    return true;
  }

  bool floatOption(const ValueMessages &m, float &field, const std::function<bool(float)> &valid, int &status) {
    const char *text = value(m.missing, status);
    if (!text)
      return true;
    float v = 0.0f;
    if (!readFloat(text, v))
      return fail(m.noConvert, status);
    if (valid && !valid(v))
      return fail(m.range, status);
    field = v;
    return true;
  }

  void setAxisFlip(int32_t flip) {
    if (o_.axisFlip != 0 && o_.axisFlip != flip)
      std::printf("Warning - invalid command options: axis flip options are self-exclusive and cannot be "
                  "combined! Last axis flip option will be used!\n");
    o_.axisFlip = flip;
  }

  // True when arg is an option (handled, possibly with an error in status).
  bool handleOption(const char *arg, int &status) {
    auto is = [arg](const char *name) { return ZnUtils::Platform::compareNoCase(arg, name) == 0; };
    auto nonNegative = [](float v) { return v >= 0.0f; };
    auto positive = [](float v) { return v > 0.0f; };
    auto nonNegativeInt = [](int32_t v) { return v >= 0; };
    auto positiveInt = [](int32_t v) { return v > 0; };

    // Exact-case flags.
    if (std::strcmp(arg, "-disableColorSetPacking") == 0)
      return o_.colorSetPacking = 0, true;
    if (std::strcmp(arg, "-mergeVoxels") == 0)
      return o_.mergeVoxels = 1, true;

    struct Flag {
      const char *name;
      std::function<void()> set;
    };
    const Flag flags[] = {
        {"-append", [&] { o_.append = 1; }},
        {"-info", [&] { o_.info = 1; }},
        {"-perObject", [&] { o_.perObject = 1; }},
        {"-oneFramePerFile", [&] { o_.oneFramePerFile = 1; }},
        {"-mergeFiles", [&] { o_.mergeFiles = 1; }},
        {"-mergeShaders", [&] { o_.mergeShaders = 1; }},
        {"-smoothNormals", [&] { o_.smoothNormals = 1; }},
        {"-flipNormals", [&] { o_.normalFlip = 6; }},
        {"-flipVertexNormals", [&] { o_.normalFlip |= 2; }},
        {"-flipFaceNormals", [&] { o_.normalFlip |= 4; }},
        {"-flipYZ", [&] { setAxisFlip(2); }},
        {"-flipYPosZ", [&] { setAxisFlip(1); }},
        {"-flipXPosZ", [&] { setAxisFlip(3); }},
        {"-materialIDs", [&] { o_.materialIdMode = 1; }},
        {"-materialIDs_splitGroups", [&] { o_.materialIdMode = 2; }},
        {"-sortMaterialIDs", [&] { o_.sortMaterialIds = 1; }},
        {"-subdivideAllMeshes", [&] { o_.subdivideAllMeshes = 1; }},
        {"-preserveGeomBorders", [&] { o_.preserveGeomBorders = 1; }},
        {"-znsceneList", [&] { o_.znsceneList = 1; }},
        {"-znsceneWholeScene", [&] { o_.znsceneWholeScene = 1; }},
        {"-znsceneApplyTm", [&] { o_.znsceneApplyTm = 1; }},
        {"-znsceneSkipMissing", [&] { o_.znsceneSkipMissing = 1; }},
        {"-znsceneVelocity", [&] { o_.znsceneVelocity = 1; }},
    };
    for (const Flag &f : flags)
      if (is(f.name)) {
        f.set();
        return true;
      }

    if (is("-verboseLevel")) {
      const char *m = "Integer value expected after -verboseLevel.\n";
      return intOption({m, m, nullptr}, o_.verbosity, nullptr, status);
    }
    if (is("-frame")) {
      bool ok = floatOption({"Frame index expected after -frame.\n", "Number expected for frame index.\n",
                             "Frame index must be a non-negative number.\n"},
                            o_.frame, nonNegative, status);
      if (!status)
        o_.frameGiven = 1;
      return ok;
    }
    if (is("-padding"))
      return intOption(
          {"Frame padding expected after -padding.\n", "Integer number expected for frame padding.\n",
           "Frame padding must be a number between 1 and 10.\n"},
          o_.padding, [](int32_t v) { return v >= 1 && v <= 10; }, status);
    if (is("-fps"))
      return floatOption({"Frames per second expected after -fps.\n", "Floating point number expected for fps value.\n",
                          "Frames per second must be a positive number.\n"},
                         o_.fps, nonNegative, status);
    if (is("-smoothAngle")) {
      bool ok = floatOption({"Angle expected after -smoothAngle.\n",
                             "Floating point number expected for smooth angle value.\n",
                             "Smooth andgle must be a positive number.\n"},
                            o_.smoothAngle, nonNegative, status);
      if (!status)
        o_.smoothNormals = 1;
      return ok;
    }
    if (is("-mapChannel"))
      return intOption({"Mapping channel index expected after -mapChannel.\n",
                        "Integer number expected for mapping channel index.\n",
                        "Mapping channel index must be a non-negative number.\n"},
                       o_.mapChannel, nonNegativeInt, status);
    if (is("-previewFaces"))
      return intOption({"Number of preview faces expected after -previewFaces.\n",
                        "Integer number expected for number of preview faces.\n",
                        "Number of preview faces must be a non-negative number.\n"},
                       o_.previewFaces, nonNegativeInt, status);
    if (is("-previewHairs"))
      return intOption({"Number of preview hairs expected after -previewHairs.\n",
                        "Integer number expected for number of preview hairs.\n",
                        "Number of preview hairs must be a non-negative number.\n"},
                       o_.previewHairs, nonNegativeInt, status);
    if (is("-previewParticles"))
      return intOption({"Number of preview particles expected after -previewParticles.\n",
                        "Integer number expected for number of preview particles.\n",
                        "Number of preview particles must be a non-negative number.\n"},
                       o_.previewParticles, nonNegativeInt, status);
    if (is("-facesPerVoxel"))
      return intOption({"Number of faces expected after -facesPerVoxel.\n",
                        "Integer number expected for number of faces per voxel.\n",
                        "Faces per voxel must be a positive number.\n"},
                       o_.facesPerVoxel, positiveInt, status);
    if (is("-segmentsPerVoxel"))
      return intOption({"Number of segments expected after -segmentsPerVoxel.\n",
                        "Integer number expected for number of segments per voxel.\n",
                        "Segments per voxel must be a positive number.\n"},
                       o_.segmentsPerVoxel, positiveInt, status);
    if (is("-particlesPerVoxel"))
      return intOption({"Number of particles expected after -particlesPerVoxel.\n",
                        "Integer number expected for number of particles per voxel.\n",
                        "Particles per voxel must be a positive number.\n"},
                       o_.particlesPerVoxel, positiveInt, status);
    if (is("-hairWidthMultiplier"))
      return floatOption({"Float number expected after -hairWidthMultiplier.\n",
                          "Float number expected for hair width multiplier.\n",
                          "Hair width multiplier must be a positive number.\n"},
                         o_.hairWidthMultiplier, positive, status);
    if (is("-particleWidthMultiplier"))
      return floatOption({"Float number expected after -particleWidthMultiplier.\n",
                          "Float number expected for particle width multiplier.\n",
                          "Particle width multiplier must be a positive number.\n"},
                         o_.particleWidthMultiplier, positive, status);
    if (is("-pointSize"))
      return floatOption({"Float number expected after -pointSize.\n", "Float number expected for point size.\n",
                          "Point size must be a non-negative number.\n"},
                         o_.pointSize, nonNegative, status);
    if (is("-velocityOffset"))
      return floatOption(
          {"Float number expected after -velocityOffset.\n", "Float number expected for velocity offset.\n", nullptr},
          o_.velocityOffset, nullptr, status);
    if (is("-alembicMode")) {
      bool ok =
          intOption({"Number expected after -alembicMode.\n", "Integer number expected for -alembicMode.\n", nullptr},
                    o_.alembicMode, nullptr, status);
      if (o_.alembicMode > 1)
        o_.alembicMode = 0;
      return ok;
    }
    if (is("-subdivisionLevel")) {
      const char *text = value("Number expected after -subdivisionLevel.\n", status);
      if (!text)
        return true;
      int32_t v = 0;
      if (!readInt(text, v))
        return fail("Integer number expected subdivision level.\n", status);
      if (v < 0)
        return fail("Subdivision level must be a non-negative number.\n", status);
      // The mesh files keep the level in four bits.
      if (v > kMaxSubdivisionLevel)
        return fail("Subdivision level must not be greater than 15.\n", status);
      o_.subdivisionLevel = v;
      return true;
    }
    if (is("-subdivideUVs")) {
      const char *m = "Integer value 0 or 1 expected after -subdivideUVs.\n";
      return intOption({m, m, nullptr}, o_.subdivideUVs, nullptr, status);
    }
    if (is("-velocityAttrName")) {
      if (const char *text = value("Name of the attribute expected after -velocityAttrName.\n", status))
        o_.velocityAttrName = text;
      return true;
    }
    if (is("-znsceneNodeName")) {
      if (const char *text = value("Node name expected after -znsceneNodeName.\n", status))
        o_.znsceneNodeName = text;
      return true;
    }
    if (is("-znsceneFrames")) {
      const char *m = "Expecting frameStart[-frameEnd]\n";
      const char *text = value(m, status);
      if (!text)
        return true;
      int start = -1, end = -1;
      if (std::sscanf(text, "%i-%i", &start, &end) < 1)
        return fail(m, status);
      o_.znsceneFrameStart = start;
      o_.znsceneFrameEnd = end;
      return true;
    }
    if (is("-previewType")) {
      const char *text = value("Preview type expected after -previewType.\n", status);
      if (!text)
        return true;
      const char *words[] = {"face_sampling", "clustering", "edge_collapse", "combined"};
      for (int k = 0; k < 4; ++k)
        if (ZnUtils::Platform::compareNoCase(text, words[k]) == 0) {
          o_.previewType = k;
          return true;
        }
      return fail("Invalid preview type (expected clustering/edge_collapse/combined)\n", status);
    }
    if (is("-preserveMapBordersMode")) {
      const char *m = "Mode \"none\", \"internal\" or \"all\" expected after -preserveMapBordersMode.\n";
      const char *text = value(m, status);
      if (!text)
        return true;
      const char *words[] = {"none", "internal", "all"};
      for (int k = 0; k < 3; ++k)
        if (ZnUtils::Platform::compareNoCase(text, words[k]) == 0) {
          o_.preserveMapBordersMode = k;
          return true;
        }
      return fail(m, status);
    }
    return false;
  }

  int argc_;
  char **argv_;
  ConversionOptions &o_;
  int i_ = 1;
};

} // namespace

int parseCommandLine(int argc, char **argv, ConversionOptions &options) {
  return OptionParser(argc, argv, options).run();
}
