#include "znutils/readers/geo/GABinaryInterface.h"

#include "znutils/core/PStream.h"
#include "znutils/readers/geo/GADocumentAccess.h"
#include "znutils/readers/geo/GASimpleBase.inl"
#include "znutils/readers/geo/JsonValueTree.h"

namespace ZnUtils::BGA {

ErrorCode GASimpleInterface::readFile() {
  JsonValueTree tree;
  return runRead("ZnUtils::BGA::GASimpleInterface::readFile", [this, &tree] {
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

} // namespace ZnUtils::BGA
