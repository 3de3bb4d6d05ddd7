// The reader seam of the factory: the PLY, OBJ, PRT, fluid-mesh and the
// classic and JSON-structured geometry readers.
// Kinds whose reader is not linked into this build report no reader.
#include <memory>

#include "tessaconv/InputKind.h"
#include "tessaconv/MeshReaderFactory.h"
#include "tessaconv/ZnsceneReader.h"
#include "znutils/readers/ObjInterface.h"
#include "znutils/readers/PlyInterface.h"
#include "znutils/readers/PrtInterface.h"
#include "znutils/readers/RFBinInterface.h"
#include "znutils/readers/geo/BGeoInterface.h"
#include "znutils/readers/geo/GABinaryInterface.h"
#include "znutils/readers/geo/GAJsonInterface.h"
#include "znutils/readers/geo/GeoInterface.h"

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

// The geometry readers share one init; their winding is the other way round,
// so the face-normal flip bit is inverted.
ErrorCode initGeometry(ZnUtils::FileFormatInterface &r, const ConversionOptions &o) {
  return r.init(o.inputFile, 1.0f, o.smoothNormals, o.smoothAngle, o.normalFlip ^ 4, o.mapChannel, o.fps,
                o.previewFaces, o.axisFlip, o.materialIdMode, o.velocityOffset, o.sortMaterialIds,
                o.particleWidthMultiplier, o.previewParticles, o.previewType);
}

template <class Reader> std::unique_ptr<Reader> makeClassicReader(const ConversionOptions &o) {
  return std::make_unique<Reader>(o.progress, o.colorSetPacking, o.velocityAttrName.c_str());
}

template <class Reader> std::unique_ptr<Reader> makeStructuredReader(const ConversionOptions &o) {
  auto reader = std::make_unique<Reader>();
  reader->velocityAttrName = o.velocityAttrName;
  return reader;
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
  case kKindGeo:
    return finish(makeClassicReader<ZnUtils::GeoInterface>(o), o,
                  [&](ZnUtils::GeoInterface &r) { return initGeometry(r, o); }, reader);
  case kKindBGeo:
    return finish(makeClassicReader<ZnUtils::BGeoInterface>(o), o,
                  [&](ZnUtils::BGeoInterface &r) { return initGeometry(r, o); }, reader);
  case kKindJsonGeo:
    return finish(makeStructuredReader<ZnUtils::GA::GASimpleInterface>(o), o,
                  [&](ZnUtils::GA::GASimpleInterface &r) { return initGeometry(r, o); }, reader);
  case kKindJsonBGeo:
    return finish(makeStructuredReader<ZnUtils::BGA::GASimpleInterface>(o), o,
                  [&](ZnUtils::BGA::GASimpleInterface &r) { return initGeometry(r, o); }, reader);
  case kKindZnscene:
    return createZnsceneReader(o, reader);
  default:
    return ErrorCode(nullptr, -5, nullptr);
  }
}
