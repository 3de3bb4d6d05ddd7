// The usage text: entries of an option and its description, continuation
// lines indented to column 22 and wrapped before column 80.
#include <cstdio>
#include <cstring>
#include <string>

#include "tessaconv/CommandLine.h"

namespace {

constexpr size_t kIndent = 22;
constexpr size_t kWidth = 79;

void printEntry(const char *option, const char *description) {
  std::string line = std::string("  ") + option + " - ";
  const std::string indent(kIndent, ' ');
  const char *p = description;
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

const Entry kOptions[] = {
    {"-verboseLevel <level>", "Verbosity of the messages: 0 no output, 1 errors, 2 errors and warnings, 3 also "
                              "information, 4 everything. Default 3."},
    {"-append", "Append the input as new frames after the frames of an existing output file."},
    {"-smoothNormals", "Generate smooth vertex normals (.obj and .geo files; always on for .bin files)."},
    {"-smoothAngle <angle>", "Smooth the normals of faces that meet at a smaller angle, in degrees; turns "
                             "-smoothNormals on (.obj and .geo files)."},
    {"-flipNormals", "Flip vertex and face normals (.obj, .geo, .bin and .abc files)."},
    {"-flipVertexNormals", "Flip vertex normals (.obj, .geo, .bin and .abc files)."},
    {"-flipFaceNormals", "Flip face normals (.obj, .geo, .bin and .abc files)."},
    {"-flipYZ", "Swap the y and z axes (.ply, .obj, .geo and .bin files)."},
    {"-flipYPosZ", "Swap the y and z axes without reversing the sign of z (.ply, .obj, .geo and .bin "
                   "files)."},
    {"-flipXPosZ", "Swap the x and z axes without reversing the sign of z (.ply, .obj, .geo and .bin "
                   "files)."},
    {"-mapChannel <chanIndex>", "Mapping channel that receives the UVW coordinates, default 1 (.obj and .geo "
                                "files). A mesh meant for Maya needs channel 0 for its textures to render."},
    {"-disableColorSetPacking", "Do not pack 1- and 2-component float attributes into vertex colour sets "
                                "(.geo and .bgeo files)."},
    {"-materialIDs", "Material IDs from the primitive groups (.geo and .bgeo files)."},
    {"-materialIDs_splitGroups", "Material IDs from the primitive groups, with the groups split into separate "
                                 "voxels and listed for visibility (.geo and .bgeo files)."},
    {"-sortMaterialIDs", "Order material IDs by group name instead of order of appearance (.geo and .bgeo "
                         "files)."},
    {"-fps <fpsValue>", "Frames per second used to scale vertex velocities, default 24 (.geo and .bin "
                        "files)."},
    {"-previewFaces <numFaces>", "Most faces in the preview mesh, default 9973."},
    {"-previewType <type>", "Simplifier of the preview mesh, default combined:\n"
                            "clustering - very fast but less accurate\n"
                            "edge_collapse - slower, with the best results\n"
                            "combined - fast and slightly better than clustering\n"
                            "face_sampling - copies triangles of the input mesh; very fast but leaves a "
                            "disconnected mesh"},
    {"-facesPerVoxel <numFaces>", "Most faces per voxel, default 10000."},
    {"-previewHairs <numHairs>", "Most hair strands in the preview, default 1000."},
    {"-segmentsPerVoxel <numSegments>", "Most hair segments per voxel, default 64000."},
    {"-hairWidthMultiplier <multiplier>", "Scales hair widths, default 1.0."},
    {"-previewParticles <numParticles>", "Most particles in the preview, default 20000."},
    {"-particlesPerVoxel <numParticles>", "Most particles per voxel, default 64000."},
    {"-particleWidthMultiplier <multiplier>", "Scales particle sizes, default 1.0."},
    {"-mergeVoxels", "Merge objects before voxelisation to reduce overlapping voxels."},
    {"-velocityAttrName <name>", "Point attribute that feeds the velocity channel, default \"v\"."},
    {"-pointSize <size>", "A value above 0 generates point clouds with this smallest point size; default 0 "
                          "(off)."},
    {"-velocityOffset <offset>", "Offset start positions by this fraction of the velocity, default 0 (.geo, "
                                 ".bgeo and .bin files)."},
    {"-mergeFiles", "Merge all inputs into one output file. The inputs are given with a wildcard; the "
                    "output file name is required."},
    {"-mergeShaders", "When merging, shaders with equal names become one. When .obj files are merged, the "
                      "first .mtl file found in their folder gives the order of the materials."},
};

const Entry kAlembic[] = {
    {"-alembicMode <mode>", "Map-channel loading layout: 0 Maya, 1 Houdini; see the GeomMeshFile::alembic_mode "
                            "parameter of the renderer. Default 0."},
    {"-subdivideAllMeshes", "Subdivide every polygon mesh, not only subdivision objects."},
    {"-subdivisionLevel <level>", "Subdivision level, 0 to 15, default 1."},
    {"-subdivideUVs <value>", "0 skips the subdivision of mapping channels, 1 applies it (default)."},
    {"-preserveGeomBorders", "Do not subdivide geometry borders."},
    {"-preserveMapBordersMode <mode>", "\"none\" subdivides all map borders, \"internal\" keeps internal "
                                       "borders (default), \"all\" keeps all map borders."},
};

const Entry kZnscene[] = {
    {"-znsceneList", "List the nodes of the scene instead of converting."},
    {"-znsceneWholeScene", "Convert all geometry of the scene."},
    {"-znsceneSkipMissing", "Recorded for compatibility."},
    {"-znsceneNodeName <name>", "The node to convert; required unless -znsceneWholeScene is given."},
    {"-znsceneApplyTm", "Apply the node's transformation to the mesh."},
    {"-znsceneVelocity", "Recorded for compatibility."},
    {"-znsceneFrames start[-end]", "Frames to export; without an end only the start frame is exported."},
};

const Entry kGeneric[] = {
    {"-info", "Print information about the input .znmesh file instead of converting."},
    {"-perObject", "With -info, print the details of every object; requires -info."},
    {"-frame <frameIndex>", "Convert (or with -info describe) only this frame. Indices are 0-based; without "
                            "it -info describes every frame."},
    {"-oneFramePerFile", "Write every frame into its own output file."},
    {"-padding <padding>", "Digits of the frame number in output file names, 1 to 10, default 4."},
};

template <size_t N> void section(const char *title, const Entry (&entries)[N]) { printSection(title, entries, N); }

} // namespace

void printUsage() {
  std::printf("Usage:\n"
              "  tessaconv <inputFile> [<outputFile>] [options]\n"
              "or\n"
              "  tessaconv <znmeshFile> -info [options]\n\n");
  section("Arguments:", kArguments);
  section("Options:", kOptions);
  section("Alembic specific:", kAlembic);
  section("*.znscene specific:", kZnscene);
  section("Generic:", kGeneric);
}
