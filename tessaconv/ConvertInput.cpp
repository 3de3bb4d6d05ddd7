/*
 * Turns one opened mesh source into an output file, or prints its details when info is requested.
 * Control runs from convertInput, which may repeat per frame, through convertFile, which checks
 * the input and guards allocations, to convertFileSteps, which picks the name and frame. Scene
 * inputs then go to writeMeshFrames and other kinds straight to subdivideMeshToFile. The options
 * object is shared and modified along the way, and the source is borrowed throughout and not
 * released here.
 */
#include "tessaconv/ConvertInput.h"

#include <cmath>
#include <cstring>
#include <string>

#include "tessaconv/InputKind.h"
#include "tessaconv/MeshFileInfo.h"
#include "tessaconv/SceneFrames.h"
#include "tessaconv/SubdivideMeshToFile.h"
#include "znutils/core/platform/FileIdentity.h"
#include "znutils/core/Console.h"
#include "znutils/core/FrameFileNames.h"
#include "znutils/core/OutOfMemory.h"
#include "znutils/core/ProgressCallback.h"
#include "znutils/meshfile/MeshInterface.h"

using ZnUtils::ErrorCode;

// Needs a non-null name. Only the last extension goes: "a.b.obj" gives "a.b.znmesh", and a name
// without a dot just gains the suffix.
ZnUtils::CharString defaultOutputName(const char *inputFile) {
  const char *dot = std::strrchr(inputFile, '.');
  std::string name = dot ? std::string(inputFile, dot) : std::string(inputFile);
  name += ".znmesh";
  return ZnUtils::CharString(name.c_str());
}

ErrorCode convertInput(ConversionOptions &options, ZnUtils::MeshInterface *source, int32_t kind) {
  if (!options.oneFramePerFile)
    return convertFile(options, source, kind);
  // Switches on the frame branch of convertFileSteps, so each pass selects one frame and gets a
  // numbered output name. This and options.frame stay changed after the return.
  options.frameGiven = 1;
  ErrorCode result;
  for (int i = 0; i < source->getNumFrames(); ++i) {
    options.frame = static_cast<float>(i);
    result = convertFile(options, source, kind);
    if (result)
      break;
  }
  return result;
}

namespace {

ErrorCode convertFileSteps(ConversionOptions &options, ZnUtils::MeshInterface *source, int32_t kind);

} // namespace

// A merged source has no single input file, so it passes without one and the output name labels an
// allocation failure instead.
ErrorCode convertFile(ConversionOptions &options, ZnUtils::MeshInterface *source, int32_t kind) {
  if (!options.inputFile && kind != kKindMerged)
    return ErrorCode(nullptr, -2, "No input file specified");
  // The source reads voxels, the driver splits and writes them: an
  // allocation failure in either ends the step with an error (the driver
  // has already removed its temporary output by then).
  return ZnUtils::guardAllocation(nullptr, options.info ? "reading" : "converting",
                                  kind == kKindMerged ? options.outputFile : options.inputFile,
                                  [&] { return convertFileSteps(options, source, kind); });
}

namespace {

ErrorCode convertFileSteps(ConversionOptions &options, ZnUtils::MeshInterface *source, int32_t kind) {
  if (options.info)
    return printMeshFileInfo(source, options);

  ZnUtils::CharString output =
      options.outputFile ? ZnUtils::CharString(options.outputFile) : defaultOutputName(options.inputFile);
  ZnUtils::SubdivideSettings settings;
  settings.subdivideVoxels = 1;
  settings.facesPerVoxel = options.facesPerVoxel;
  settings.segmentsPerVoxel = options.segmentsPerVoxel;
  settings.particlesPerVoxel = options.particlesPerVoxel;
  settings.mergeVoxels = options.mergeVoxels;
  settings.singleFrame = 0;

  // The offset affects only the number in the file name, while the range check and the source use
  // the unshifted frame. With frame 12.7 and offset 10, the name gets 2, the check tests 12 and
  // the source receives 12.7. Naming comes before the same-file test below, which must see the
  // final name.
  if (options.frameGiven) {
    const int32_t number = static_cast<int32_t>(std::trunc(options.frame - options.frameOffset));
    char frameText[64];
    ZnUtils::makeFrameFileName("#", options.padding, number, frameText, sizeof frameText, false);
    char named[2048];
    ZnUtils::insertBeforeExtension(output.c_str(), frameText, named, sizeof named, true);
    output = named;
    const double frame = std::trunc(static_cast<double>(options.frame));
    if (frame < 0 || frame >= source->getNumFrames())
      return ErrorCode(nullptr, -5, "The specified frame is out of range.");
    source->setCurrentFrame(options.frame);
    settings.singleFrame = 1;
  }

  // The output must never replace a file this run reads.
  if (options.inputFile && kind != kKindMerged && ZnUtils::isSameFile(output.c_str(), options.inputFile))
    return ErrorCode(nullptr, -6, "The output file \"%s\" is the input file; give another output name.",
                     output.c_str());

  if (options.progress) {
    if (options.append)
      options.progress->info("Appending file \"%s\"\n", options.inputFile ? options.inputFile : "");
    else
      options.progress->info("Converting file \"%s\"\n", options.inputFile ? options.inputFile : "");
    options.progress->info("Output file is  \"%s\"\n", output.c_str());
  }
  // Scene frames must be loaded before they can be written, so this kind takes its own path.
  if (kind == kKindZnscene)
    return writeMeshFrames(options, output.c_str(), source, settings);
  return ZnUtils::subdivideMeshToFile(source, output.c_str(), settings, options.progress, options.append,
                                      options.pointSize > 0.0f ? 1 : 0, options.pointSize);
}

} // namespace

// Works on a copy of the settings with voxel subdivision and merging off, leaving the caller's
// untouched. Listing nodes loads the start frame and returns before anything is written.
ErrorCode writeMeshFrames(ConversionOptions &options, const char *outputName, ZnUtils::MeshInterface *scene,
                          const ZnUtils::SubdivideSettings &settings) {
  ZnUtils::SubdivideSettings copy = settings;
  copy.subdivideVoxels = 0;
  copy.mergeVoxels = 0;
  SceneFrames *frames = asSceneFrames(scene);
  if (!frames)
    return ErrorCode(nullptr, -5, "File format not supported\n");
  if (options.znsceneList) {
    ErrorCode err = frames->load(options.znsceneFrameStart);
    if (!err)
      frames->printAvailableNodes();
    return err;
  }
  const int pointClouds = options.pointSize > 0.0f ? 1 : 0;
  auto write = [&](int append) {
    return ZnUtils::subdivideMeshToFile(scene, outputName, copy, options.progress, append, pointClouds,
                                        options.pointSize);
  };
  const int32_t start = options.znsceneFrameStart, end = options.znsceneFrameEnd;
  if (ErrorCode err = frames->load(start))
    return err;
  // An end of -1 means just the start frame, and here the append option decides how the file is
  // opened.
  if (end == -1 || end == start)
    return write(options.append);
  // In a range, the first frame is written with append 0 and the rest with 1, so they collect in
  // one output. Start 5 and end 7 write 5, then append 6 and 7; the first error stops the walk.
  if (ErrorCode err = write(0))
    return err;
  for (int32_t f = start + 1; f <= end; ++f) {
    ZnUtils::cprintf(1, "\x1b[0;33mSubdividing frame: %i\n\x1b[0m", f);
    if (ErrorCode err = frames->load(f))
      return err;
    if (ErrorCode err = write(1))
      return err;
  }
  return {};
}
