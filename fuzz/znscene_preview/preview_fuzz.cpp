// Fuzz target: arbitrary bytes as a scene file read end to end by the scene
// input: the whole scene at two frames and the first node, every voxel
// built. The bytes are also the nested file "n.znscene" and the include
// "i.znscene", so nested scenes, includes and their cycles are reached.
// Any crash, hang or sanitizer report is a fault.

#include <cstddef>
#include <cstdint>
#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "znutils/core/DefaultProgress.h"
#include "znutils/znscene/preview/ZnsceneInterface.h"

namespace {

// Takes every message and prints none; progress steps cost nothing.
class QuietProgress final : public ZnUtils::DefaultProgress {
public:
  QuietProgress() : DefaultProgress(0) {}
  void setTotal(int) override {}
  void setProgress(int) override {}
  void setProgressText(const char *) override {}
  void progressStart() override {}
  void progressEnd() override {}
  void debug(const char *, ...) override {}
  void warning(const char *, ...) override {}
  void error(const char *, ...) override {}
  void info(const char *, ...) override {}
  void vprint(int, const char *, va_list) override {}
};

const std::filesystem::path &folder() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("znscene-preview-fuzz-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

void writeAll(const char *name, const uint8_t *data, size_t size) {
  std::ofstream(folder() / name, std::ios::binary).write(reinterpret_cast<const char *>(data), std::streamsize(size));
}

void buildAll(ZnUtils::ZnsceneInterface &source) {
  for (int i = 0, n = source.getNumVoxels(); i < n; ++i) {
    float box[6];
    source.getVoxelBBox(box, i);
    source.getVoxelFlags(i);
    if (ZnUtils::MeshVoxel *v = source.getVoxel(i, nullptr))
      source.releaseVoxel(v, nullptr);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 64 * 1024)
    return 0;
  writeAll("s.znscene", data, size);
  writeAll("n.znscene", data, size);
  writeAll("i.znscene", data, size);
  QuietProgress log;
  ZnUtils::ZnsceneInterface source;
  source.fileName = ZnUtils::CharString((folder() / "s.znscene").string().c_str());
  source.setProgress(&log);
  source.setPreviewFaces(64);
  source.settings.previewParticles = 64;
  source.maxVoxels = 4096;
  source.previewType = size % 4;
  source.mode = ZnUtils::ZnsceneInterface::kModeWholeScene;
  for (double t : {0.0, 1.0})
    if (!source.load(t))
      buildAll(source);
  source.mode = ZnUtils::ZnsceneInterface::kModeNode;
  source.nodeName = ZnUtils::CharString("a");
  if (!source.load(0.0))
    buildAll(source);
  source.mode = ZnUtils::ZnsceneInterface::kModeList;
  if (!source.load(0.0))
    source.printAvailableNodes();
  return 0;
}
