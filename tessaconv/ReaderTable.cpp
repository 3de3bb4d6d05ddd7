/*
 * Maps input kinds to functions that make and initialise the matching mesh source from the
 * conversion options. The table at the end ties each kind to its extensions, its sniff and its
 * create function, and the two lookups below it hand out pointers to these constant rows. Most
 * create functions go through finish, which passes ownership to the caller before init runs; the
 * mesh file and scene readers have their own path. Option values are translated here where a
 * reader expects another form, such as velocity scale or normal flip.
 */
#include "tessaconv/ReaderTable.h"

#include <memory>

#include "tessaconv/InputKind.h"
#include "tessaconv/ZnsceneReader.h"
#include "znutils/meshfile/DefMeshFile.h"
#include "znutils/meshfile/MeshFile.h"
#include "znutils/meshfile/MeshFileSettings.h"
#include "znutils/readers/ObjInterface.h"
#include "znutils/readers/PlyInterface.h"
#include "znutils/readers/PrtInterface.h"
#include "znutils/readers/RFBinInterface.h"
#include "znutils/readers/geo/BGeoInterface.h"
#include "znutils/readers/geo/GABinaryInterface.h"
#include "znutils/readers/geo/GAJsonInterface.h"
#include "znutils/readers/geo/GeoInterface.h"

using ZnUtils::ErrorCode;
using ZnUtils::MeshInterface;

namespace {

ErrorCode createMeshFileReader(ConversionOptions &o, MeshInterface *&reader) {
  ZnUtils::MeshFile *file = ZnUtils::createMeshFile(o.inputFile);
  if (!file)
    return ErrorCode(nullptr, -4, "Cannot create Alembic mesh interface\n");
  // Set before init, so that the caller can destroy the reader if init fails.
  reader = file;

  float firstFrame = 0.0f;
  ZnUtils::MeshFileSettings settings;
  settings.normalFlip = o.normalFlip;
  // The reader gets the address of a local variable here, so the value is used only after init and
  // within this function.
  settings.firstFrameOut = &firstFrame;
  settings.velocityAttrName = o.velocityAttrName.c_str();
  settings.subdivideAllMeshes = o.subdivideAllMeshes;
  settings.reservedSubdivision = o.reservedSubdivision;
  settings.subdivisionLevel = o.subdivisionLevel;
  settings.preserveMapBordersMode = o.preserveMapBordersMode;
  settings.preserveGeomBorders = o.preserveGeomBorders;
  settings.subdivideUVs = o.subdivideUVs;
  settings.alembicMode = o.alembicMode;
  // Settings go in before init, while the smoothing, preview, width and frame rate values below
  // are set on a file that has been opened successfully.
  file->setSettings(&settings);

  if (ErrorCode err = file->init(o.inputFile))
    return err;
  file->setSmoothNormals(o.smoothNormals, o.smoothAngle);
  file->setPreviewFaces(o.previewFaces);
  file->setPreviewHairs(o.previewHairs);
  file->setPreviewParticles(o.previewParticles);
  file->setHairWidthMultiplier(o.hairWidthMultiplier);
  file->setParticleWidthMultiplier(o.particleWidthMultiplier);
  file->setFps(o.fps);
  // Shifts the requested frame to the file's own numbering: with a first frame of 5, frame 0
  // becomes 5 and the offset is kept as 5. When files are merged, the options are left alone, so
  // one input cannot shift the frame for the others.
  if (!o.mergeFiles) {
    o.frameOffset = firstFrame;
    o.frame += firstFrame;
  }
  return {};
}

ErrorCode createSceneReader(ConversionOptions &o, MeshInterface *&reader) {
  // One of the three options is enough; without any of them there is no way to tell which part of
  // the scene is wanted, so no reader is made and the caller's pointer stays as it was.
  if (!o.znsceneWholeScene && !o.znsceneList && !o.znsceneNodeName)
    return ErrorCode(nullptr, -4,
                     "Node name in node specified! Use -znsceneList to get the available Nodes list. Then use "
                     "-znsceneNodeName to set the desired Node name.\nOr use -znsceneWholeScene to convert the "
                     "whole scene.\n");
  return createZnsceneReader(o, reader);
}

// Hands a new reader to the caller and initialises it; on success it
// gets the exporter text. A reader whose init failed stays with the caller,
// who destroys it.
template <class Reader, class Init>
ErrorCode finish(std::unique_ptr<Reader> reader, ConversionOptions &o, Init init, MeshInterface *&out) {
  // The reference is taken before release, because the unique_ptr is empty afterwards while init
  // and setExportInfo still need the object.
  Reader &made = *reader;
  out = reader.release();
  if (ErrorCode err = init(made))
    return err;
  made.setExportInfo(o.exportInfo);
  return {};
}

ErrorCode createPlyReader(ConversionOptions &o, MeshInterface *&reader) {
  return finish(std::make_unique<ZnUtils::PlyInterface>(o.progress), o,
                [&](ZnUtils::PlyInterface &r) {
                  return r.init(o.inputFile, 1.0f, o.previewFaces, o.previewParticles, o.particleWidthMultiplier,
                                o.axisFlip);
                },
                reader);
}

ErrorCode createObjReader(ConversionOptions &o, MeshInterface *&reader) {
  return finish(std::make_unique<ZnUtils::ObjInterface>(o.progress), o,
                [&](ZnUtils::ObjInterface &r) {
                  // With -mergeFiles each file numbers its own materials;
                  // the options' map keeps the .mtl order for the merger.
                  MaterialOrder own{10, 0.8f, 0.25f};
                  // Both branches are lvalues of the same type, so init works directly on the
                  // chosen map. The local one is gone when this lambda returns, and with it any
                  // numbering made for this file.
                  return r.init(o.inputFile, 1.0f, o.smoothNormals, o.normalFlip, o.mapChannel,
                                o.mergeFiles ? own : o.materialOrder, o.previewFaces, o.axisFlip, o.previewType);
                },
                reader);
}

ErrorCode createPrtReader(ConversionOptions &o, MeshInterface *&reader) {
  return finish(std::make_unique<ZnUtils::PrtInterface>(), o,
                [&](ZnUtils::PrtInterface &r) {
                  ZnUtils::PrtParameters p;
                  p.previewParticles = o.previewParticles;
                  p.widthMultiplier = o.particleWidthMultiplier;
                  // Turns a velocity per second into one per frame: 25 frames per second give
                  // 0.04. A rate of 0 would divide by zero, so velocities then keep their scale.
                  p.velocityScale = o.fps != 0.0f ? 1.0f / o.fps : 1.0f;
                  p.axisFlip = o.axisFlip;
                  return r.init(o.inputFile, p);
                },
                reader);
}

ErrorCode createFluidBinReader(ConversionOptions &o, MeshInterface *&reader) {
  return finish(std::make_unique<ZnUtils::RFBinInterface>(o.progress), o,
                [&](ZnUtils::RFBinInterface &r) {
                  return r.init(o.inputFile, 1.0f, 1, o.smoothAngle, o.normalFlip, o.mapChannel, o.fps,
                                o.previewFaces, o.axisFlip, 0, o.velocityOffset, o.sortMaterialIds,
                                o.particleWidthMultiplier, o.previewParticles, o.previewType);
                },
                reader);
}

// The geometry readers share one init. The classic ones wind the other way
// round, so they get the face-normal flip bit inverted; the JSON-structured
// ones get the option value as it is.
template <class Reader> ErrorCode initGeometry(Reader &r, const ConversionOptions &o, int32_t normalFlip) {
  // The flip value comes as a separate parameter because callers pass a changed one; the option
  // itself stays untouched for other readers.
  return r.init(o.inputFile, 1.0f, o.smoothNormals, o.smoothAngle, normalFlip, o.mapChannel, o.fps,
                o.previewFaces, o.axisFlip, o.materialIdMode, o.velocityOffset, o.sortMaterialIds,
                o.particleWidthMultiplier, o.previewParticles, o.previewType);
}

template <class Reader> ErrorCode createClassicReader(ConversionOptions &o, MeshInterface *&reader) {
  // The XOR toggles one bit and keeps the rest: 0 becomes 4, 4 becomes 0 and 5 becomes 1. The
  // attribute name is passed as a pointer into the options' string, so that string must not change
  // while the reader may still use it.
  return finish(std::make_unique<Reader>(o.progress, o.colorSetPacking, o.velocityAttrName.c_str()), o,
                [&](Reader &r) { return initGeometry(r, o, o.normalFlip ^ 4); }, reader);
}

template <class Reader> ErrorCode createStructuredReader(ConversionOptions &o, MeshInterface *&reader) {
  // These readers take the attribute name and the report target after construction, so both are
  // set before finish runs init.
  auto made = std::make_unique<Reader>();
  made->velocityAttrName = o.velocityAttrName;
  made->setEmptyMeshReport(o.progress);
  return finish(std::move(made), o, [&](Reader &r) { return initGeometry(r, o, o.normalFlip); }, reader);
}

// Row order matters. For .geo and .bgeo the JSON row stands before the classic one, so the classic
// reader is the fallback when neither sniff accepts the bytes. The two mesh file rows share a kind
// and a create function, so a lookup by kind finds the .znmesh row even for an .abc input, with
// the same reader as result. A new row that shares an extension has to be placed with this in
// mind.
const ReaderKindDesc kReaderKinds[] = {
    {kKindMeshFile, ".znmesh", ZnUtils::DefMeshFile::sniff, createMeshFileReader},
    {kKindMeshFile, ".abc", nullptr, createMeshFileReader},
    {kKindJsonGeo, ".geo", ZnUtils::GA::GASimpleInterface::sniff,
     createStructuredReader<ZnUtils::GA::GASimpleInterface>},
    {kKindGeo, ".geo|.hclassic", ZnUtils::GeoInterface::sniff, createClassicReader<ZnUtils::GeoInterface>},
    {kKindJsonBGeo, ".bgeo", ZnUtils::BGA::GASimpleInterface::sniff,
     createStructuredReader<ZnUtils::BGA::GASimpleInterface>},
    {kKindBGeo, ".bgeo|.bhclassic", ZnUtils::BGeoInterface::sniff,
     createClassicReader<ZnUtils::BGeoInterface>},
    {kKindObj, ".obj", ZnUtils::ObjInterface::sniff, createObjReader},
    {kKindPly, ".ply", ZnUtils::PlyInterface::sniff, createPlyReader},
    {kKindPrt, ".prt", ZnUtils::PrtInterface::sniff, createPrtReader},
    {kKindFluidBin, ".bin", ZnUtils::RFBinInterface::sniff, createFluidBinReader},
    {kKindEmp, ".emp", nullptr, nullptr},
    {kKindZnscene, ".znscene", nullptr, createSceneReader},
};

} // namespace

// The count pointer is written without a check and must not be null. The rows are static, so the
// result stays valid and must not be freed.
const ReaderKindDesc *readerKinds(size_t *count) {
  *count = sizeof kReaderKinds / sizeof kReaderKinds[0];
  return kReaderKinds;
}

const ReaderKindDesc *findReaderKind(int32_t kind) {
  for (const ReaderKindDesc &row : kReaderKinds)
    if (row.kind == kind)
      return &row;
  return nullptr;
}
