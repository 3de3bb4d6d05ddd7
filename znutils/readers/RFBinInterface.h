#pragma once
// Fluid-mesh .bin reader: geometry, texture and velocity chunks of a
// little-endian binary mesh, on the whole-file reader base.

#include "znutils/readers/FileFormatInterface.h"

namespace ZnUtils {

class RFBinInterface : public FileFormatInterface {
public:
  /// Side-effect-free test of a file's first bytes: the id code.
  static bool sniff(const uint8_t *head, size_t size) noexcept;

  static constexpr uint32_t kIdCode = 0xDADADADAu;
  static constexpr uint32_t kGeometryChunk = 0xCCCCCCCCu;
  static constexpr uint32_t kTextureChunk = 0xCCCCCC00u;
  static constexpr uint32_t kVelocityChunk = 0xCCCCCC11u;
  static constexpr uint32_t kEndChunk = 0xDEDEDEDEu;

  explicit RFBinInterface(ProgressCallback *progress);

protected:
  ErrorCode readFile() override;
};

} // namespace ZnUtils
