#pragma once
// Syntax-tree nodes. A node owns its child expressions; release() gives a
// node and its subtree back (pooled nodes to their pool's free list, heap
// nodes deleted). Trees are bounded in depth by the grammar, so the
// recursive walks here cannot run out of stack.

#include <cstdint>
#include <memory>
#include <vector>

#include "znutils/core/CharString.h"
#include "znutils/core/PtrArray.h"
#include "znutils/znscene/parser/Preprocessor.h"
#include "znutils/znscene/parser/SceneTypes.h"
#include "znutils/znscene/parser/Visitor.h"

namespace ZnUtils {

class ASTNodePools;
class CalculationVisitor;
class Parser;
class Value;
class ObjectImpl;
class PropertyImpl;
class PropertyAST;
class ObjectAST;
class PropertyNameIndex;

class AST {
public:
  virtual ~AST() = default;
  virtual void release() = 0;

  /// Owning pool, null for heap nodes.
  ASTNodePools *pools = nullptr;
};

class ExpressionAST : public AST {
public:
  virtual void accept(Visitor &visitor) = 0;
  /// Element expression i; throws NotIndexableException for nodes without.
  virtual ExpressionAST *getElement(int index);
  virtual int isInterpolated() const { return 0; }
  virtual int getNumElements(double time);
};

/// Releases a node held during construction, so that an exception passing
/// through gives it back.
struct NodeReleaser {
  void operator()(AST *node) const {
    if (node)
      node->release();
  }
};
template <class T> using NodeHolder = std::unique_ptr<T, NodeReleaser>;
using ExprHolder = NodeHolder<ExpressionAST>;

class NumberExpressionAST : public ExpressionAST {
public:
  void accept(Visitor &v) override { v.visit(*this); }
  void release() override;
  double value = 0.0;
};

class StringExpressionAST : public ExpressionAST {
public:
  void accept(Visitor &v) override { v.visit(*this); }
  void release() override;
  /// The characters; a long literal is read back from its source once.
  CharString getText();

  CharString sourceDirectory;
  CharString text;
  SourcePosition location;
  int32_t length = 0;
  int32_t textLoaded = 1;
  int32_t firstEscape = -1;
};

class VectorExpressionAST : public ExpressionAST {
public:
  void accept(Visitor &v) override { v.visit(*this); }
  void release() override;
  ExpressionAST *getElement(int index) override;
  ExpressionAST *x = nullptr, *y = nullptr, *z = nullptr;
  int32_t kind = 3; ///< 3 VECTOR, 5 COLOR
};

class AColorExpressionAST : public ExpressionAST {
public:
  void accept(Visitor &v) override { v.visit(*this); }
  void release() override;
  ExpressionAST *getElement(int index) override;
  ExpressionAST *r = nullptr, *g = nullptr, *b = nullptr, *a = nullptr;
};

class MatrixExpressionAST : public ExpressionAST {
public:
  void accept(Visitor &v) override { v.visit(*this); }
  void release() override;
  ExpressionAST *getElement(int index) override;
  ExpressionAST *row0 = nullptr, *row1 = nullptr, *row2 = nullptr;
};

class TransformExpressionAST : public ExpressionAST {
public:
  void accept(Visitor &v) override { v.visit(*this); }
  void release() override;
  ExpressionAST *getElement(int index) override;
  ExpressionAST *matrix = nullptr, *offset = nullptr;
};

class TransformHexExpressionAST : public ExpressionAST {
public:
  void accept(Visitor &v) override { v.visit(*this); }
  void release() override;
  /// Identity without text or with fewer than 64 decoded bytes; throws
  /// InvalidOpException for an undecodable text.
  TraceTransform decodeTransform() const;
  int32_t hasText = 0;
  SourcePosition location;
  int32_t length = 0;
};

class NegatedExpressionAST : public ExpressionAST {
public:
  void accept(Visitor &v) override { v.visit(*this); }
  void release() override;
  ExpressionAST *getElement(int index) override;
  ExpressionAST *operand = nullptr;
};

class ObjectIDExpressionAST : public ExpressionAST {
public:
  void accept(Visitor &v) override { v.visit(*this); }
  void release() override;
  uint64_t id = 0;
};

class KeyList : public AST {
public:
  void release() override;
  ExpressionAST *time = nullptr;
  ExpressionAST *value = nullptr;
  KeyList *next = nullptr;
};

struct KeyTime {
  KeyList *key = nullptr;
  double time = 0.0;
};

class InterpolateExpressionAST : public ExpressionAST {
public:
  void accept(Visitor &v) override { v.visit(*this); }
  void release() override;
  int isInterpolated() const override { return 1; }
  int getNumElements(double time) override;

  /// Appends a key and records its time.
  void addKey(ExpressionAST *time, ExpressionAST *value);
  void applyRelativeTime(KeyTime &record) const;
  /// Recomputes every key time, sorts ascending and relinks the chain.
  void sortKeys();
  /// Moves every key of other to the end of this node.
  void takeKeys(InterpolateExpressionAST &other);

  KeyList *firstKey = nullptr;
  KeyList *lastKey = nullptr;
  int32_t keyCount = 0;
  int32_t relativeTime = 0;
  double baseTime = 0.0;
  std::vector<KeyTime> keyTimes;
};

class ReferenceExpressionAST : public ExpressionAST {
public:
  CharString name; ///< the object name
  /// Serial of the parse that wrote the reference; renames by the object
  /// callback follow only references of their own parse.
  int32_t parseSerial = 0;
  /// Set for a property reference wrapped by indexing; renames skip it.
  int32_t wrapped = 0;
};

class ObjectReferenceAST : public ReferenceExpressionAST {
public:
  void accept(Visitor &v) override { v.visit(*this); }
  void release() override;
  Parser *parser = nullptr;
};

class PropertyReferenceAST : public ReferenceExpressionAST {
public:
  void accept(Visitor &v) override { v.visit(*this); }
  void release() override;
  ExpressionAST *getElement(int index) override;
  CharString propertyName;
  PropertyAST *target = nullptr;
  /// Type of the object the reference was bound to, so that the binding can
  /// follow the object when a later parse merges it into an earlier one.
  CharString targetType;
};

class RuntimeValueAST : public ReferenceExpressionAST {
public:
  void accept(Visitor &v) override { v.visit(*this); }
  void release() override;
  CharString valueName;
  Parser *parser = nullptr;
};

class BinaryExpressionAST : public ExpressionAST {
public:
  void accept(Visitor &v) override { v.visit(*this); }
  void release() override;
  ExpressionAST *left = nullptr, *right = nullptr;
  int32_t op = 0; ///< 13 '+', 14 '-', 15 '/', 16 '*'
};

class BuiltinFunctionAST : public ExpressionAST {
public:
  void accept(Visitor &v) override { v.visit(*this); }
  void release() override;
  int32_t argCount = 0;
  ExpressionAST *args[4] = {nullptr, nullptr, nullptr, nullptr};
  int32_t functionId = 0;
  float randomFraction = 0.0f;
};

class ListExpressionAST : public ExpressionAST {
public:
  void accept(Visitor &v) override { v.visit(*this); }
  void release() override;
  ExpressionAST *getElement(int index) override;
  int getNumElements(double) override { return static_cast<int>(items.size()); }
  std::vector<ExpressionAST *> items;
};

class ArrayExpressionAST : public ExpressionAST {
public:
  void accept(Visitor &v) override { v.visit(*this); }
  void release() override;
  std::vector<ExpressionAST *> indices;
  ExpressionAST *base = nullptr;
};

template <class T> class ListTypeExpressionAST : public ExpressionAST {
public:
  void accept(Visitor &v) override { v.visit(*this); }
  void release() override { delete this; }
  int getNumElements(double time) override;
  /// The literal's elements (shared) or the coded text decoded anew; throws
  /// InvalidOpException when the coded text cannot be decoded.
  PtrArray<T> getList() const;
  PtrArray<T> decodeElements() const;

  SourcePosition source;
  int32_t textLength = 0;
  int32_t isLiteral = 1;
  PtrArray<T> elements;
  CharString sourceDirectory;
};

/// Who refers to a property: kept on the referred property, newest first.
struct ReferrerRecord {
  ObjectAST *object;
  PropertyAST *property;
};

class PropertyAST : public AST {
public:
  void release() override;
  /// UNKNOWN without a value; else the value's result at the visitor's time.
  void evaluate(Value &out, CalculationVisitor &visitor);
  /// Constant tree of NUMBER, VECTOR, MATRIX, COLOR, ACOLOR, TRANSFORM or
  /// OBJECTID values (1); other kinds leave no value (0).
  int setValue(const Value &value);
  /// Merges a new definition given between the two definition times.
  void mergeValue(PropertyAST &other, double time0, double time1);

  CharString name;
  ExpressionAST *value = nullptr;
  CharString sourceName;
  int32_t line = 0;
  PropertyAST *next = nullptr;
  std::vector<ReferrerRecord> referrers; ///< oldest first; reported newest first
  PropertyImpl *handle = nullptr;
};

class ObjectAST : public AST {
public:
  ObjectAST();
  ~ObjectAST() override;
  void release() override;
  /// Adds the property, or merges it into the one of the same name.
  void addProperty(PropertyAST *property, double time0, double time1);
  void mergeFrom(ObjectAST &other, double time0, double time1);
  /// The property of that name (names are unique within an object), or null.
  PropertyAST *findProperty(const CharString &name) const;
  PropertyAST *findProperty(const char *name) const;
  int32_t propertyCount() const { return propertyCount_; }
  /// Back to an object without properties.
  void clearProperties();

  PropertyAST *firstProperty = nullptr;
  CharString type;
  CharString name;
  ObjectAST *previous = nullptr;
  ObjectAST *next = nullptr;
  int32_t flags = 0; ///< bit 0: rejected by the object callback
  ObjectImpl *handle = nullptr;
  /// Definition times (previous, current) of the text that made the object;
  /// a later parse merges it with these.
  double time0 = 0.0, time1 = 0.0;

private:
  /// Objects with few properties are searched along the chain; from this
  /// many on, a name index keeps parsing and lookups linear.
  static constexpr int32_t kIndexFrom = 16;
  void indexProperty(PropertyAST *property);

  int32_t propertyCount_ = 0;
  std::unique_ptr<PropertyNameIndex> index_;
};

} // namespace ZnUtils
