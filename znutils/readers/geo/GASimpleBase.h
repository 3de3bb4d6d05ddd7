#pragma once
// What the ASCII and binary JSON-structured readers share: the walk of the
// top-level key/value list and the conversion of attributes, primitive runs
// and groups into the whole-file model. The document type is a template
// parameter (JsonDocAccess or BinaryDocAccess); see GASimpleBase.inl.

#include <string>

#include "znutils/readers/FileFormatInterface.h"

namespace ZnUtils {

class GASimpleBase : public FileFormatInterface {
public:
  GASimpleBase() : FileFormatInterface(nullptr) {}

  /// Name of the point attribute read as velocity; empty means none.
  std::string velocityAttrName = "v";

protected:
  /// Fills the model from a document root (null reads as an empty list).
  /// Throws FileFormatError.
  /// fileSize bounds the values that attributes may decode.
  template <class Doc>
  void readDocument(const typename Doc::Value *root, int64_t fileSize);

  /// readFile around a document reader: progress, the catch, the error text.
  template <class Body>
  ErrorCode runRead(const char *context, bool text, Body &&body);
};

} // namespace ZnUtils
