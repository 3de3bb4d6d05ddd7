/*
 * Loads the whole binary document into a tree, then decodes it through BinaryDocAccess. A failed
 * parse is thrown as a FileFormatError inside the function given to runRead, whose result readFile
 * returns.
 */
#include "znutils/readers/geo/GABinaryInterface.h"

#include "znutils/core/ByteOrder.h"
#include "znutils/core/PStream.h"
#include "znutils/readers/geo/GADocumentAccess.h"
#include "znutils/readers/geo/GASimpleBase.inl"
#include "znutils/readers/geo/JsonValueTree.h"

namespace ZnUtils::BGA {

ErrorCode GASimpleInterface::readFile() {
  JsonValueTree tree;
  return runRead("ZnUtils::BGA::GASimpleInterface::readFile", false, [this, &tree] {
    if (!tree.parse(&stream())) {
      switch (tree.failure()) {
      case JsonValueTree::Failure::Truncated:
        throw FileFormatError("Unexpected end of file");
      case JsonValueTree::Failure::TooDeep:
        throw FileFormatError("Document nested too deeply");
      default:
        throw FileFormatError("Unknown file format");
      }
    }
    readDocument<BinaryDocAccess>(tree.root(), stream().getSize());
  });
}

bool GASimpleInterface::sniff(const uint8_t *head, size_t size) noexcept {
  // The size is tested first, so a head shorter than the marker and its four-byte word is not
  // read.
  if (size < 5 || head[0] != 0x7F)
    return false;
  const uint32_t v = loadU32(head + 1);
  return v == 0x624A534Eu || v == 0x4E534A62u;
}

} // namespace ZnUtils::BGA
