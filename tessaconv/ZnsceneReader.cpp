/*
 * Joins the scene reader and the frame-driving interface in one object, copies the conversion
 * options into it and hands it back as a plain mesh interface.
 */
#include "tessaconv/ZnsceneReader.h"

#include "tessaconv/SceneFrames.h"
#include "znutils/znscene/preview/ZnsceneInterface.h"

namespace {

class ZnsceneSource final : public ZnUtils::ZnsceneInterface, public SceneFrames {
public:
  // The qualified call is needed: a bare load(frame) would pick this override again and recurse
  // without end.
  ZnUtils::ErrorCode load(double frame) override { return ZnsceneInterface::load(frame); }
  void printAvailableNodes() override { ZnsceneInterface::printAvailableNodes(); }
};

} // namespace

ZnUtils::ErrorCode createZnsceneReader(const ConversionOptions &o, ZnUtils::MeshInterface *&reader) {
  auto *source = new ZnsceneSource;
  source->settings.previewParticles = o.previewParticles;
  source->fileName = ZnUtils::CharString(o.inputFile);
  source->setPreviewFaces(o.previewFaces);
  source->previewType = o.previewType;
  source->settings.faceSampling = o.previewType == 0 ? 1 : 0;
  source->setProgress(o.progress);
  // List mode wins when both flags are set; the node name and transform option are copied in node
  // mode only.
  if (o.znsceneList) {
    source->mode = ZnUtils::ZnsceneInterface::kModeList;
  } else if (o.znsceneWholeScene) {
    source->mode = ZnUtils::ZnsceneInterface::kModeWholeScene;
  } else {
    source->mode = ZnUtils::ZnsceneInterface::kModeNode;
    source->nodeName = ZnUtils::CharString(o.znsceneNodeName);
    source->applyTransform = o.znsceneApplyTm;
  }
  // Ownership passes to the caller, as nothing here deletes the object.
  reader = source;
  return {};
}
