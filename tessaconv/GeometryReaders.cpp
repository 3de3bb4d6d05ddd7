// The reader seam of the factory: the PLY, OBJ, PRT and fluid-mesh readers.
// Kinds whose reader is not linked into this build report no reader.
#include <memory>

#include "tessaconv/InputKind.h"
#include "tessaconv/MeshReaderFactory.h"
#include "znutils/readers/ObjInterface.h"
#include "znutils/readers/PlyInterface.h"
#include "znutils/readers/PrtInterface.h"
#include "znutils/readers/RFBinInterface.h"

using ZnUtils::ErrorCode;

namespace {

// Initialises a new reader; on success hands it the exporter text and
// passes it to the caller, on failure destroys it.
template <class Reader, class Init>
ErrorCode finish(std::unique_ptr<Reader> reader, ConversionOptions &o, Init init,
                 ZnUtils::MeshInterface *&out) {
  ErrorCode err = init(*reader);
  if (err)
    return err;
  reader->setExportInfo(o.exportInfo);
  out = reader.release();
  return {};
}

} // namespace

ErrorCode createGeometryReader(ConversionOptions &o, int32_t kind, ZnUtils::MeshInterface *&reader) {
  reader = nullptr;
  switch (kind) {
  case kKindPly:
    return finish(std::make_unique<ZnUtils::PlyInterface>(o.progress), o,
                  [&](ZnUtils::PlyInterface &r) {
                    return r.init(o.inputFile, 1.0f, o.previewFaces, o.previewParticles,
                                  o.particleWidthMultiplier, o.axisFlip);
                  },
                  reader);
  case kKindObj:
    return finish(std::make_unique<ZnUtils::ObjInterface>(o.progress), o,
                  [&](ZnUtils::ObjInterface &r) {
                    // With -mergeFiles each file numbers its own materials;
                    // the options' map keeps the .mtl order for the merger.
                    MaterialOrder own{10, 0.8f, 0.25f};
                    return r.init(o.inputFile, 1.0f, o.smoothNormals, o.normalFlip, o.mapChannel,
                                  o.mergeFiles ? own : o.materialOrder, o.previewFaces, o.axisFlip,
                                  o.previewType);
                  },
                  reader);
  case kKindPrt:
    return finish(std::make_unique<ZnUtils::PrtInterface>(), o,
                  [&](ZnUtils::PrtInterface &r) {
                    ZnUtils::PrtParameters p;
                    p.previewParticles = o.previewParticles;
                    p.widthMultiplier = o.particleWidthMultiplier;
                    p.velocityScale = o.fps != 0.0f ? 1.0f / o.fps : 1.0f;
                    p.axisFlip = o.axisFlip;
                    return r.init(o.inputFile, p);
                  },
                  reader);
  case kKindFluidBin:
    return finish(std::make_unique<ZnUtils::RFBinInterface>(o.progress), o,
                  [&](ZnUtils::RFBinInterface &r) {
                    return r.init(o.inputFile, 1.0f, 1, o.smoothAngle, o.normalFlip, o.mapChannel, o.fps,
                                  o.previewFaces, o.axisFlip, 0, o.velocityOffset, o.sortMaterialIds,
                                  o.particleWidthMultiplier, o.previewParticles, o.previewType);
                  },
                  reader);
  default:
    return ErrorCode(nullptr, -5, nullptr);
  }
}
