#pragma once
// Runs once over the expressions of a new parse: binds property references to
// the properties they name (recording the referrer on the target), gives
// object references and runtime values their parser, and sorts the keys of
// every interpolation. An unresolvable reference throws BadRefException.

#include "znutils/znscene/parser/ProgramAST.h"
#include "znutils/znscene/parser/ReferenceWalker.h"

namespace ZnUtils {

class DecorationVisitor final : public ReferenceWalker {
public:
  void setProgram(ProgramAST *program) { program_ = program; }
  void setParser(Parser *parser) { parser_ = parser; }
  void setCurrentObject(ObjectAST *object) { currentObject_ = object; }
  void setCurrentProperty(PropertyAST *property) { currentProperty_ = property; }
  /// Off for a later parse: its nodes may still be merged away, so the
  /// referrer records are made after the merge (see ReferenceBinding).
  void setRecordReferrers(bool record) { recordReferrers_ = record; }
  /// Every property of every object of the program, in order.
  void decorate();

private:
  void onPropertyReference(PropertyReferenceAST &node) override;
  void onObjectReference(ObjectReferenceAST &node) override { node.parser = parser_; }
  void onRuntimeValue(RuntimeValueAST &node) override { node.parser = parser_; }
  void afterInterpolation(InterpolateExpressionAST &node) override { node.sortKeys(); }

  ProgramAST *program_ = nullptr;
  Parser *parser_ = nullptr;
  ObjectAST *currentObject_ = nullptr;
  PropertyAST *currentProperty_ = nullptr;
  bool recordReferrers_ = true;
};

} // namespace ZnUtils
