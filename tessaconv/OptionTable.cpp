/*
 * Turns command-line options into fields of ConversionOptions. A static table holds one row per
 * option, and findOption matches an argument against the row names. The row's handler works on an
 * OptionReader, which carries the arguments, a cursor and a status. A handler that needs a value
 * pulls the next argument through the reader, converts and checks it, and stores the result.
 * Failure travels through status, which nothing here sets back to 0, so the code that runs the
 * handlers has to look at it.
 */
#include "tessaconv/OptionTable.h"

#include <cstdio>
#include <cstring>

#include "znutils/core/CLocale.h"
#include "znutils/core/platform/System.h"
#include "znutils/meshfile/MeshFormat.h"

namespace {

// %i picks the base from the prefix, so 16, 0x10 and 020 all give 16. Scanning stops at the first
// character that does not fit, so 12abc gives 12. Text that does not begin with an integer fails,
// and value then keeps what it had.
bool readInt(const char *text, int32_t &value) {
  int v = 0;
  const ZnUtils::CLocaleScope c;
  if (std::sscanf(text, "%i", &v) != 1)
    return false;
  value = v;
  return true;
}

// sscanf takes the decimal separator from the current locale, so the scope object has to be built
// before the scan and live through it. As in readInt, characters after the number are ignored.
bool readFloat(const char *text, float &value) {
  const ZnUtils::CLocaleScope c;
  return std::sscanf(text, "%f", &value) == 1;
}

// Comparisons with NaN are false, so a nan read by %f fails this check and the next one and is
// reported as out of range.
bool nonNegative(float v) { return v >= 0.0f; }
bool positive(float v) { return v > 0.0f; }
bool nonNegativeInt(int32_t v) { return v >= 0; }
bool positiveInt(int32_t v) { return v > 0; }
bool paddingRange(int32_t v) { return v >= 1 && v <= 10; }

} // namespace

// Moves the cursor onto the value and leaves it there, so next() is still needed to reach the
// following option. The text is not inspected: an argument that starts with a dash is taken as the
// value, which lets -velocityOffset -0.5 work. With argc_ 3 and the cursor on 1, argument 2 is
// returned; with the cursor on 2 the call fails and the cursor stays.
const char *OptionReader::value(const char *missing) {
  if (index_ + 1 >= argc_) {
    fail(missing);
    return nullptr;
  }
  return argv_[++index_];
}

// Prints the message exactly as given, so it must bring its own line break and must not be null.
// The handler is not stopped by this; it has to return or test status itself.
void OptionReader::fail(const char *message) {
  std::fputs(message, stdout);
  status = -1;
}

// Reads into a local first, so a missing, unreadable or out-of-range value leaves field as it was.
// m.range is used only after valid refuses a number, which is why rows that pass a null valid may
// also pass a null range message.
void OptionReader::intValue(const ValueMessages &m, int32_t &field, bool (*valid)(int32_t)) {
  const char *text = value(m.missing);
  if (!text)
    return;
  int32_t v = 0;
  if (!readInt(text, v))
    return fail(m.noConvert);
  if (valid && !valid(v))
    return fail(m.range);
  field = v;
}

// Keeps the order of intValue: fetch, convert, check, then store. field is untouched unless the
// first three succeed.
void OptionReader::floatValue(const ValueMessages &m, float &field, bool (*valid)(float)) {
  const char *text = value(m.missing);
  if (!text)
    return;
  float v = 0.0f;
  if (!readFloat(text, v))
    return fail(m.noConvert);
  if (valid && !valid(v))
    return fail(m.range);
  field = v;
}

// Zero stands for no flip chosen yet, so the first flip option and a repeat of the same one pass
// quietly. For -flipYZ followed by -flipXPosZ the field goes from 2 to 3 with a warning. status is
// left alone, so the combination does not count as a failure.
void OptionReader::setAxisFlip(int32_t flip) {
  if (options.axisFlip != 0 && options.axisFlip != flip)
    std::printf("Warning - invalid command options: axis flip options are self-exclusive and cannot be "
                "combined! Last axis flip option will be used!\n");
  options.axisFlip = flip;
}

namespace {

using Section = OptionSection;

// The handlers are lambdas without captures because apply is a plain function pointer; what they
// change is reached through the reader. Switches without an argument just write a constant.
// normalFlip is a bit mask with 2 for vertex and 4 for face normals, so -flipNormals writes 6, the
// same as the other two given together. The row order is also the order in which findOption
// searches.
const OptionDesc kOptionTable[] = {
    {"-verboseLevel", "<level>", Section::Options,
     "Verbosity of the messages: 0 no output, 1 errors, 2 errors and warnings, 3 also "
     "information, 4 everything. Default 3.",
     false,
     [](OptionReader &r) {
       const char *m = "Integer value expected after -verboseLevel.\n";
       r.intValue({m, m, nullptr}, r.options.verbosity, nullptr);
     }},
    {"-append", "", Section::Options,
     "Append the input as new frames after the frames of an existing output file.", false,
     [](OptionReader &r) { r.options.append = 1; }},
    {"-smoothNormals", "", Section::Options,
     "Generate smooth vertex normals (.obj and .geo files; always on for .bin files).", false,
     [](OptionReader &r) { r.options.smoothNormals = 1; }},
    {"-smoothAngle", "<angle>", Section::Options,
     "Smooth the normals of faces that meet at a smaller angle, in degrees; turns "
     "-smoothNormals on (.obj and .geo files).",
     false,
     [](OptionReader &r) {
       r.floatValue({"Angle expected after -smoothAngle.\n",
                     "Floating point number expected for smooth angle value.\n",
                     "Smooth andgle must be a positive number.\n"},
                    r.options.smoothAngle, nonNegative);
       // A refused angle must not switch smoothing on. status belongs to the whole reader, so a
       // failure left by an earlier option also skips this assignment.
       if (!r.status)
         r.options.smoothNormals = 1;
     }},
    {"-flipNormals", "", Section::Options, "Flip vertex and face normals (.obj, .geo, .bin and .abc files).",
     false, [](OptionReader &r) { r.options.normalFlip = 6; }},
    {"-flipVertexNormals", "", Section::Options, "Flip vertex normals (.obj, .geo, .bin and .abc files).", false,
     [](OptionReader &r) { r.options.normalFlip |= 2; }},
    {"-flipFaceNormals", "", Section::Options, "Flip face normals (.obj, .geo, .bin and .abc files).", false,
     [](OptionReader &r) { r.options.normalFlip |= 4; }},
    {"-flipYZ", "", Section::Options, "Swap the y and z axes (.ply, .obj, .geo and .bin files).", false,
     [](OptionReader &r) { r.setAxisFlip(2); }},
    {"-flipYPosZ", "", Section::Options,
     "Swap the y and z axes without reversing the sign of z (.ply, .obj, .geo and .bin "
     "files).",
     false, [](OptionReader &r) { r.setAxisFlip(1); }},
    {"-flipXPosZ", "", Section::Options,
     "Swap the x and z axes without reversing the sign of z (.ply, .obj, .geo and .bin "
     "files).",
     false, [](OptionReader &r) { r.setAxisFlip(3); }},
    {"-mapChannel", "<chanIndex>", Section::Options,
     "Mapping channel that receives the UVW coordinates, default 1 (.obj and .geo "
     "files). A mesh meant for Maya needs channel 0 for its textures to render.",
     false,
     [](OptionReader &r) {
       // The check passed here covers only the lower end, and intValue has already stored the
       // number when the upper limit is tested below. An index at the limit therefore stays in
       // mapChannel, and status is what marks it as refused. The status test also keeps a second
       // message from following the first.
       r.intValue({"Mapping channel index expected after -mapChannel.\n",
                   "Integer number expected for mapping channel index.\n",
                   "Mapping channel index must be a non-negative number.\n"},
                  r.options.mapChannel, nonNegativeInt);
       // Higher indices give channel ids outside the mapping-channel range.
       if (!r.status && r.options.mapChannel >= ZnUtils::kMaxMapChannels)
         r.fail("Mapping channel index must be less than 100.\n");
     }},
    {"-disableColorSetPacking", "", Section::Options,
     "Do not pack 1- and 2-component float attributes into vertex colour sets "
     "(.geo and .bgeo files).",
     true, [](OptionReader &r) { r.options.colorSetPacking = 0; }},
    {"-materialIDs", "", Section::Options, "Material IDs from the primitive groups (.geo and .bgeo files).", false,
     [](OptionReader &r) { r.options.materialIdMode = 1; }},
    {"-materialIDs_splitGroups", "", Section::Options,
     "Material IDs from the primitive groups, with the groups split into separate "
     "voxels and listed for visibility (.geo and .bgeo files).",
     false, [](OptionReader &r) { r.options.materialIdMode = 2; }},
    {"-sortMaterialIDs", "", Section::Options,
     "Order material IDs by group name instead of order of appearance (.geo and .bgeo "
     "files).",
     false, [](OptionReader &r) { r.options.sortMaterialIds = 1; }},
    {"-fps", "<fpsValue>", Section::Options,
     "Frames per second used to scale vertex velocities, default 24 (.geo and .bin "
     "files).",
     false,
     [](OptionReader &r) {
       r.floatValue({"Frames per second expected after -fps.\n", "Floating point number expected for fps value.\n",
                     "Frames per second must be a positive number.\n"},
                    r.options.fps, nonNegative);
     }},
    {"-previewFaces", "<numFaces>", Section::Options, "Most faces in the preview mesh, default 9973.", false,
     [](OptionReader &r) {
       // Zero is allowed here, unlike for -facesPerVoxel, whose check demands at least 1.
       r.intValue({"Number of preview faces expected after -previewFaces.\n",
                   "Integer number expected for number of preview faces.\n",
                   "Number of preview faces must be a non-negative number.\n"},
                  r.options.previewFaces, nonNegativeInt);
     }},
    {"-previewType", "<type>", Section::Options,
     "Simplifier of the preview mesh, default combined:\n"
     "clustering - very fast but less accurate\n"
     "edge_collapse - slower, with the best results\n"
     "combined - fast and slightly better than clustering\n"
     "face_sampling - copies triangles of the input mesh; very fast but leaves a "
     "disconnected mesh",
     false,
     [](OptionReader &r) {
       // When value returns null it has already printed the message and set status, so the handler
       // just leaves.
       const char *text = r.value("Preview type expected after -previewType.\n");
       if (!text)
         return;
       // The position in this list is the stored code: face_sampling is 0, clustering 1,
       // edge_collapse 2 and combined 3. Reordering the words would change what previewType means
       // to the code that reads it. Letter case does not matter, so Combined also gives 3.
       const char *words[] = {"face_sampling", "clustering", "edge_collapse", "combined"};
       for (int k = 0; k < 4; ++k)
         if (ZnUtils::Platform::compareNoCase(text, words[k]) == 0) {
           r.options.previewType = k;
           return;
         }
       return r.fail("Invalid preview type (expected clustering/edge_collapse/combined)\n");
     }},
    {"-facesPerVoxel", "<numFaces>", Section::Options, "Most faces per voxel, default 10000.", false,
     [](OptionReader &r) {
       // Zero is refused, so a limit stored from here is at least 1. The segment and particle
       // limits per voxel use the same check.
       r.intValue({"Number of faces expected after -facesPerVoxel.\n",
                   "Integer number expected for number of faces per voxel.\n",
                   "Faces per voxel must be a positive number.\n"},
                  r.options.facesPerVoxel, positiveInt);
     }},
    {"-previewHairs", "<numHairs>", Section::Options, "Most hair strands in the preview, default 1000.", false,
     [](OptionReader &r) {
       r.intValue({"Number of preview hairs expected after -previewHairs.\n",
                   "Integer number expected for number of preview hairs.\n",
                   "Number of preview hairs must be a non-negative number.\n"},
                  r.options.previewHairs, nonNegativeInt);
     }},
    {"-segmentsPerVoxel", "<numSegments>", Section::Options, "Most hair segments per voxel, default 64000.", false,
     [](OptionReader &r) {
       r.intValue({"Number of segments expected after -segmentsPerVoxel.\n",
                   "Integer number expected for number of segments per voxel.\n",
                   "Segments per voxel must be a positive number.\n"},
                  r.options.segmentsPerVoxel, positiveInt);
     }},
    {"-hairWidthMultiplier", "<multiplier>", Section::Options, "Scales hair widths, default 1.0.", false,
     [](OptionReader &r) {
       // The strict check refuses 0 as well as negative numbers, so a multiplier stored from here
       // is greater than 0.
       r.floatValue({"Float number expected after -hairWidthMultiplier.\n",
                     "Float number expected for hair width multiplier.\n",
                     "Hair width multiplier must be a positive number.\n"},
                    r.options.hairWidthMultiplier, positive);
     }},
    {"-previewParticles", "<numParticles>", Section::Options, "Most particles in the preview, default 20000.",
     false,
     [](OptionReader &r) {
       r.intValue({"Number of preview particles expected after -previewParticles.\n",
                   "Integer number expected for number of preview particles.\n",
                   "Number of preview particles must be a non-negative number.\n"},
                  r.options.previewParticles, nonNegativeInt);
     }},
    {"-particlesPerVoxel", "<numParticles>", Section::Options, "Most particles per voxel, default 64000.", false,
     [](OptionReader &r) {
       r.intValue({"Number of particles expected after -particlesPerVoxel.\n",
                   "Integer number expected for number of particles per voxel.\n",
                   "Particles per voxel must be a positive number.\n"},
                  r.options.particlesPerVoxel, positiveInt);
     }},
    {"-particleWidthMultiplier", "<multiplier>", Section::Options, "Scales particle sizes, default 1.0.", false,
     [](OptionReader &r) {
       r.floatValue({"Float number expected after -particleWidthMultiplier.\n",
                     "Float number expected for particle width multiplier.\n",
                     "Particle width multiplier must be a positive number.\n"},
                    r.options.particleWidthMultiplier, positive);
     }},
    {"-mergeVoxels", "", Section::Options, "Merge objects before voxelisation to reduce overlapping voxels.", true,
     [](OptionReader &r) { r.options.mergeVoxels = 1; }},
    {"-velocityAttrName", "<name>", Section::Options,
     "Point attribute that feeds the velocity channel, default \"v\".", false,
     [](OptionReader &r) {
       if (const char *text = r.value("Name of the attribute expected after -velocityAttrName.\n"))
         r.options.velocityAttrName = text;
     }},
    {"-pointSize", "<size>", Section::Options,
     "A value above 0 generates point clouds with this smallest point size; default 0 "
     "(off).",
     false,
     [](OptionReader &r) {
       // Zero has to pass the check, since it is the value that turns point clouds off.
       r.floatValue({"Float number expected after -pointSize.\n", "Float number expected for point size.\n",
                     "Point size must be a non-negative number.\n"},
                    r.options.pointSize, nonNegative);
     }},
    {"-velocityOffset", "<offset>", Section::Options,
     "Offset start positions by this fraction of the velocity, default 0 (.geo, "
     ".bgeo and .bin files).",
     false,
     [](OptionReader &r) {
       // The offset may have either sign, so there is no check and the range message can be null.
       r.floatValue({"Float number expected after -velocityOffset.\n",
                     "Float number expected for velocity offset.\n", nullptr},
                    r.options.velocityOffset, nullptr);
     }},
    {"-mergeFiles", "", Section::Options,
     "Merge all inputs into one output file. The inputs are given with a wildcard; the "
     "output file name is required.",
     false, [](OptionReader &r) { r.options.mergeFiles = 1; }},
    {"-mergeShaders", "", Section::Options,
     "When merging, shaders with equal names become one. When .obj files are merged, the "
     "first .mtl file found in their folder gives the order of the materials.",
     false, [](OptionReader &r) { r.options.mergeShaders = 1; }},
    {"-alembicMode", "<mode>", Section::Alembic,
     "Map-channel loading layout: 0 Maya, 1 Houdini; see the GeomMeshFile::alembic_mode "
     "parameter of the renderer. Default 0.",
     false,
     [](OptionReader &r) {
       r.intValue(
           {"Number expected after -alembicMode.\n", "Integer number expected for -alembicMode.\n", nullptr},
           r.options.alembicMode, nullptr);
       // Numbers above 1 fall back to 0 without a message, so -alembicMode 5 gives the same result
       // as -alembicMode 0. The test also runs after a failed read, where it sees the value the
       // field had before.
       if (r.options.alembicMode > 1)
         r.options.alembicMode = 0;
     }},
    {"-subdivideAllMeshes", "", Section::Alembic, "Subdivide every polygon mesh, not only subdivision objects.",
     false, [](OptionReader &r) { r.options.subdivideAllMeshes = 1; }},
    {"-subdivisionLevel", "<level>", Section::Alembic, "Subdivision level, at least 0, default 1.", false,
     [](OptionReader &r) {
       // Spells out the steps of intValue: each failure leaves before the assignment, so
       // subdivisionLevel changes only for a level of 0 or more.
       const char *text = r.value("Number expected after -subdivisionLevel.\n");
       if (!text)
         return;
       int32_t v = 0;
       if (!readInt(text, v))
         return r.fail("Integer number expected subdivision level.\n");
       if (v < 0)
         return r.fail("Subdivision level must be a non-negative number.\n");
       // Any level is taken; the subdivider refuses those it cannot refine.
       r.options.subdivisionLevel = v;
       return;
     }},
    {"-subdivideUVs", "<value>", Section::Alembic,
     "0 skips the subdivision of mapping channels, 1 applies it (default).", false,
     [](OptionReader &r) {
       const char *m = "Integer value 0 or 1 expected after -subdivideUVs.\n";
       r.intValue({m, m, nullptr}, r.options.subdivideUVs, nullptr);
     }},
    {"-preserveGeomBorders", "", Section::Alembic, "Do not subdivide geometry borders.", false,
     [](OptionReader &r) { r.options.preserveGeomBorders = 1; }},
    {"-preserveMapBordersMode", "<mode>", Section::Alembic,
     "\"none\" subdivides all map borders, \"internal\" keeps internal "
     "borders (default), \"all\" keeps all map borders.",
     false,
     [](OptionReader &r) {
       const char *m = "Mode \"none\", \"internal\" or \"all\" expected after -preserveMapBordersMode.\n";
       const char *text = r.value(m);
       if (!text)
         return;
       // As with the preview types, the index is the stored mode: none is 0, internal 1 and all 2.
       // The order must stay in step with the code that reads preserveMapBordersMode.
       const char *words[] = {"none", "internal", "all"};
       for (int k = 0; k < 3; ++k)
         if (ZnUtils::Platform::compareNoCase(text, words[k]) == 0) {
           r.options.preserveMapBordersMode = k;
           return;
         }
       return r.fail(m);
     }},
    {"-znsceneList", "", Section::Znscene, "List the nodes of the scene instead of converting.", false,
     [](OptionReader &r) { r.options.znsceneList = 1; }},
    {"-znsceneWholeScene", "", Section::Znscene, "Convert all geometry of the scene.", false,
     [](OptionReader &r) { r.options.znsceneWholeScene = 1; }},
    {"-znsceneSkipMissing", "", Section::Znscene, "Recorded for compatibility.", false,
     [](OptionReader &r) { r.options.znsceneSkipMissing = 1; }},
    {"-znsceneNodeName", "<name>", Section::Znscene,
     "The node to convert; required unless -znsceneWholeScene is given.", false,
     [](OptionReader &r) {
       if (const char *text = r.value("Node name expected after -znsceneNodeName.\n"))
         r.options.znsceneNodeName = text;
     }},
    {"-znsceneApplyTm", "", Section::Znscene, "Apply the node's transformation to the mesh.", false,
     [](OptionReader &r) { r.options.znsceneApplyTm = 1; }},
    {"-znsceneVelocity", "", Section::Znscene, "Recorded for compatibility.", false,
     [](OptionReader &r) { r.options.znsceneVelocity = 1; }},
    {"-znsceneFrames", "start[-end]", Section::Znscene,
     "Frames to export; without an end only the start frame is exported.", false,
     [](OptionReader &r) {
       const char *m = "Expecting frameStart[-frameEnd]\n";
       const char *text = r.value(m);
       if (!text)
         return;
       // Both begin at -1, so a part that is not read keeps that mark. 10-20 gives 10 and 20,
       // while 10 alone converts one number and leaves end at -1, which stands for a single frame.
       int start = -1, end = -1;
       // One converted number is enough, so only text without a leading integer is refused. %i
       // accepts other bases here too: 010 is read as 8. Start and end are not compared with each
       // other.
       if (std::sscanf(text, "%i-%i", &start, &end) < 1)
         return r.fail(m);
       r.options.znsceneFrameStart = start;
       r.options.znsceneFrameEnd = end;
       return;
     }},
    {"-info", "", Section::Generic, "Print information about the input .znmesh file instead of converting.", false,
     [](OptionReader &r) { r.options.info = 1; }},
    {"-perObject", "", Section::Generic, "With -info, print the details of every object; requires -info.", false,
     [](OptionReader &r) { r.options.perObject = 1; }},
    {"-frame", "<frameIndex>", Section::Generic,
     "Convert (or with -info describe) only this frame. Indices are 0-based; without "
     "it -info describes every frame.",
     false,
     [](OptionReader &r) {
       // The index is read as a floating point number, so 2.5 is accepted as well as 2.
       r.floatValue({"Frame index expected after -frame.\n", "Number expected for frame index.\n",
                     "Frame index must be a non-negative number.\n"},
                    r.options.frame, nonNegative);
       // Records that the option was present, so that later code need not infer it from the
       // number. A refused index does not count as given.
       if (!r.status)
         r.options.frameGiven = 1;
     }},
    {"-oneFramePerFile", "", Section::Generic, "Write every frame into its own output file.", false,
     [](OptionReader &r) { r.options.oneFramePerFile = 1; }},
    {"-padding", "<padding>", Section::Generic,
     "Digits of the frame number in output file names, 1 to 10, default 4.", false,
     [](OptionReader &r) {
       r.intValue({"Frame padding expected after -padding.\n", "Integer number expected for frame padding.\n",
                   "Frame padding must be a number between 1 and 10.\n"},
                  r.options.padding, paddingRange);
     }},
};

} // namespace

// count is written without a test, so it must not be null. The size comes from the array itself,
// so a new row is counted without further change. The rows have static storage and are not the
// caller's to free.
const OptionDesc *optionTable(size_t *count) {
  *count = sizeof kOptionTable / sizeof kOptionTable[0];
  return kOptionTable;
}

// Compares the whole argument with each row in turn and returns the first match, so a shortened
// name such as -flipY finds nothing. -FPS finds the -fps row, while -MERGEVOXELS finds none
// because its row sets exactCase. A null result only says that no row matched; nothing is printed
// and no status is set. arg must be a real string: current() gives null past the last argument,
// and strcmp cannot take that.
const OptionDesc *findOption(const char *arg) {
  for (const OptionDesc &row : kOptionTable)
    if (row.exactCase ? std::strcmp(arg, row.name) == 0 : ZnUtils::Platform::compareNoCase(arg, row.name) == 0)
      return &row;
  return nullptr;
}
