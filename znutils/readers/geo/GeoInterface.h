#pragma once
// Reader of classic ASCII geometry files (.geo, .hclassic): a line parser
// over points, attribute declarations, polygon runs and groups.

#include <vector>

#include "znutils/readers/geo/ClassicGeoBase.h"

namespace ZnUtils {

class GeoInterface : public ClassicGeoBase {
public:
  /// Side-effect-free test of a file's first bytes: "PGEOMETRY".
  static bool sniff(const uint8_t *head, size_t size) noexcept;

  GeoInterface(ProgressCallback *progress, int colorSetPacking, const char *velocityAttrName)
      : ClassicGeoBase(progress, colorSetPacking, velocityAttrName) {}

protected:
  ErrorCode readFile() override;

private:
  static constexpr int kLineSize = 4096;

  void parse();
  void readLine();
  /// Reads lines up to one that holds more than blanks.
  void readFilledLine();
  bool fill();
  bool readByte(char &c);
  void skipBlanks();
  void readWord(char *buffer, int size);
  int32_t readInt();
  float readFloat();
  void expect(char c, const char *message);
  /// `heldValues` (null: the values are not kept) adds up the sizes of the
  /// attributes whose values are held together.
  ClassicAttribute readAttributeDecl(int64_t *heldValues);
  void readAttributeValue(ClassicAttribute &attr, int corner);
  void readAttributeValues(std::vector<ClassicAttribute> &attrs, int corner);
  /// Reads one group into members (one byte per element) and name.
  void readGroup(std::vector<uint8_t> &members, char *name, int nameSize);
  void readPrimitives(int32_t count, std::vector<ClassicAttribute> &vertexAttrs);

  char lineBuffer[kLineSize] = {};
  int32_t linePos = 0;
  std::vector<char> readBuffer;
  size_t readPos = 0;
  size_t readEnd = 0;
  int32_t numPoints = 0;
};

} // namespace ZnUtils
