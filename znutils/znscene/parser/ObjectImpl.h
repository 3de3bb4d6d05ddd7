#pragma once
// Handles of parsed objects and properties: thin views of their syntax nodes.
// Values are computed on demand by evaluating the node's expression.

#include <cstdint>

#include "znutils/znscene/parser/AST.h"
#include "znutils/znscene/parser/Parser.h"

namespace ZnUtils {

class PropertyImpl final : public Property {
public:
  const char *getName() override;
  int getValue(Value &out, double time, int hold) override;
  ParseInfo getParseInfo() override { return parseInfo; }
  int enumReferences(EnumRefCallback *callback) override;
  int setValue(const Value &value) override;
  int getNumKeys() override;
  double getKeyTime(int index) override;
  int getNumElements(double time) override;

  /// Back to the state of a new handle.
  void reset();

  PropertyImpl *next = nullptr;
  ParseInfo parseInfo;
  PropertyAST *node = nullptr;
};

class ObjectImpl final : public Object {
public:
  const char *getName() override { return node ? node->name.ptr() : nullptr; }
  const char *getType() override { return node ? node->type.ptr() : nullptr; }
  int getNumProperties() override { return numProperties; }
  int enumProperties(EnumPropCallback *callback) override;
  int getPropertyValue(const char *name, Value &out, double time) override;
  Property *findProperty(const char *name) override;
  ParseInfo getParseInfo() override { return parseInfo; }
  int isSkipped() override { return node && (node->flags & 1) ? 1 : 0; }

  void reset();

  ObjectAST *node = nullptr;
  PropertyImpl *firstProperty = nullptr;
  int32_t numProperties = 0;
  int32_t numBuiltProperties = 0;
  ParseInfo parseInfo;
};

} // namespace ZnUtils
