// Entry point of tessaconv: processor check, banner, options, the sorted
// input list, then conversion, merging or -info of each input.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "tessaconv/CommandLine.h"
#include "tessaconv/ConvertInput.h"
#include "tessaconv/InputKind.h"
#include "tessaconv/MergeFiles.h"
#include "tessaconv/MeshReaderFactory.h"
#include "znutils/alembic/AlembicMeshFile.h"
#include "znutils/core/platform/FileIdentity.h"
#include "znutils/core/platform/LargeBlocks.h"
#include "znutils/core/platform/ThreadPrimitives.h"
#include "znutils/core/CpuCheck.h"
#include "znutils/core/DefaultProgress.h"
#include "znutils/core/FileList.h"
#include "znutils/core/OutOfMemory.h"
#include "znutils/core/Paths.h"
#include "znutils/meshfile/MeshInterface.h"

using ZnUtils::ErrorCode;

namespace {

constexpr int kProgressFlags = ZnUtils::DefaultProgress::kConsole | ZnUtils::DefaultProgress::kDebugger |
                               ZnUtils::DefaultProgress::kElapsedPrefix | ZnUtils::DefaultProgress::kMemoryPrefix;

ZnUtils::CharString exporterInfo(int argc, char **argv) {
  ZnUtils::CharString text("Exporter build date: ");
  text += ZN_BUILD_DATE;
  text += ";";
  text += "Exporter command line: ";
  for (int i = 0; i < argc; ++i) {
    text += argv[i];
    text += " ";
  }
  return text;
}

/// Plain byte order: the first differing byte decides, a prefix sorts first.
bool byteLess(const char *a, const char *b) {
  return std::strcmp(a, b) < 0; // strcmp compares as unsigned char
}

void readMaterialOrder(ConversionOptions &options) {
  const ZnUtils::CharString extension = ZnUtils::getFileExtension(options.inputFile);
  if (!(extension == "obj" || extension == "OBJ"))
    return;
  ZnUtils::CharString mtlPath;
  if (ErrorCode err = readMtlMaterialOrder(options, mtlPath)) {
    const ZnUtils::CharString text = err.getText();
    if (!text.empty())
      options.progress->warning("%s\n", text.c_str());
    options.materialOrder.clear();
    return;
  }
  options.progress->info("File \"%s\" successfully parsed. %d material names found.\n", mtlPath.c_str(),
                         static_cast<int>(options.materialOrder.getCount()));
}

ErrorCode convertEach(ConversionOptions &options, const std::vector<const char *> &names, const char *pattern) {
  bool anyReader = false;
  for (const char *name : names) {
    options.inputFile = name;
    if (ErrorCode err = checkRegularInput(name))
      return err;
    const int32_t kind = getInputFileKind(name);
    ZnUtils::MeshInterface *made = nullptr;
    ErrorCode err = createMeshReader(options, kind, made);
    std::unique_ptr<ZnUtils::MeshInterface> reader(made);
    if (err)
      return err;
    // An input kind without a reader is passed over without a message.
    if (!reader)
      continue;
    anyReader = true;
    err = convertInput(options, reader.get(), kind);
    if (err)
      return err;
    // Inputs after the first one converted become further frames of the
    // one output; a passed-over input must not, or the first converted
    // input would be appended to an old output instead of replacing it.
    if (options.outputFile)
      options.append = 1;
  }
  // A run in which no input had a reader did nothing it was asked to.
  if (!anyReader)
    return ErrorCode(nullptr, -5, "File format not supported: \"%s\"", pattern);
  return {};
}

/// No run may write over a file it reads.
ErrorCode checkOutputIsNoInput(const ConversionOptions &options, const std::vector<const char *> &names) {
  if (!options.outputFile || options.info)
    return {};
  for (const char *name : names)
    if (ZnUtils::isSameFile(options.outputFile, name))
      return ErrorCode(nullptr, -6, "The output file \"%s\" is one of the input files; give another output name.",
                       options.outputFile);
  return {};
}

} // namespace

int main(int argc, char **argv) {
  char cpuMessage[1024] = {};
  if (int cpu = checkCpuFeatures(cpuMessage, sizeof cpuMessage)) {
    std::fprintf(stderr, "CPU Support error: %s\n", cpuMessage);
    return cpu;
  }
  // Pool workers flush denormals to zero, and so does a job run without a
  // pool on this thread from then on; computing everything under that one
  // control from the start keeps the output the same for any thread count.
  ZnUtils::Platform::setWorkerFloatingPointControl();
  ZnUtils::Platform::keepFreedHeapMemory();
  std::printf("Converter of .ply .obj .bin .geo .abc and .znscene files to .znmesh files\n");
  std::printf("Build from %s\n\n", ZN_BUILD_DATE);

  ZnUtils::registerAlembicInput();
  ConversionOptions options;
  if (parseCommandLine(argc, argv, options) != 0)
    return -1;
  if (!options.inputFile) {
    printUsage();
    return -1;
  }
  const char *pattern = options.inputFile;
  ZnUtils::FileList list;
  try {
    ZnUtils::listFiles(list, pattern);
  } catch (const std::bad_alloc &) {
    std::printf("Out of memory while listing \"%s\"\n", pattern);
    return ZnUtils::kOutOfMemoryCode;
  }
  if (list.isEmpty()) {
    std::printf("No files match \"%s\"\n", pattern);
    return -10;
  }
  options.exportInfo = exporterInfo(argc, argv);
  std::fflush(stdout);

  auto progress = std::make_unique<ZnUtils::DefaultProgress>(kProgressFlags);
  progress->createWindow(nullptr, 0, nullptr);
  progress->setVerbosity(options.verbosity);
  options.progress = progress.get();

  std::vector<const char *> names(list.names, list.names + list.getCount());
  std::sort(names.begin(), names.end(), byteLess);

  // Each reader call and conversion step reports its own allocation
  // failures; this catches what falls between them, so that the run still
  // ends through the error chain and unwinding removes a temporary output.
  ErrorCode err = ZnUtils::guardAllocation(nullptr, "converting", pattern, [&] {
    readMaterialOrder(options);
    options.inputFile = pattern;
    ErrorCode result = checkOutputIsNoInput(options, names);
    if (!result)
      result = options.mergeFiles ? mergeFiles(options, names.data(), static_cast<int32_t>(names.size()))
                                  : convertEach(options, names, pattern);
    return result;
  });
  std::fflush(stdout);
  if (err)
    progress->printErrorCode(err);
  progress->hideWindow();
  const int code = err.getCode(0);
  progress.reset();
  return code;
}
