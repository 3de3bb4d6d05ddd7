#pragma once
// Reader of classic binary geometry files (.bgeo, .bhclassic): big-endian
// header, counts, point and primitive sections, primitive groups.

#include <vector>

#include "znutils/readers/geo/ClassicGeoBase.h"

namespace ZnUtils {

class BGeoInterface : public ClassicGeoBase {
public:
  /// Side-effect-free test of a file's first bytes: the big-endian magic "Bgeo".
  static bool sniff(const uint8_t *head, size_t size) noexcept;

  BGeoInterface(ProgressCallback *progress, int colorSetPacking, const char *velocityAttrName)
      : ClassicGeoBase(progress, colorSetPacking, velocityAttrName) {
    cornerVelocityNameIsColor = true;
  }

protected:
  ErrorCode readFile() override;

private:
  void parse(int32_t &version);
  void readBytes(void *data, int32_t n, const char *message);
  uint8_t readChar();
  int32_t readInt16();
  uint16_t readUInt16();
  int32_t readInt32();
  uint32_t readUInt32();
  float readFloat32();
  CharString readString8();
  CharString readString16();
  CharString readStringBody(int64_t length);
  ClassicAttribute readAttributeDef();
  void readAttributeData(ClassicAttribute &attr, int corner);
  void readAttributeDefs(int32_t count, std::vector<ClassicAttribute> &out);
  void skipAttributeData(std::vector<ClassicAttribute> &attrs);

  int64_t fileSize = 0; ///< taken once: asking the file costs a system call
};

} // namespace ZnUtils
