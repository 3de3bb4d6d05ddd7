#pragma once
// The scene description language as its users see it: a parser into which
// scene files or texts are parsed (later parses merge into earlier ones), the
// parsed objects and their properties, whose values are evaluated on demand
// at a time. Operations report success as 1 and failure as 0; the reason is
// read afterwards with getParseInfo. No exception leaves these operations.
//
// Objects and properties are borrowed from their parser and stay valid until
// the object is removed, the parser is cleared, or it is destroyed. A parser
// belongs to one thread at a time while parsing, clearing, removing or
// renaming; between such calls properties may be evaluated from any thread.

#include <cstdint>

#include "znutils/core/CharString.h"
#include "znutils/znscene/parser/ParseInfo.h"
#include "znutils/znscene/parser/Value.h"

namespace ZnUtils {

class ProgressCallback;
class PBufStream;
class Object;
class Property;

/// Called per object; non-zero to go on.
class EnumObjCallback {
public:
  virtual int process(Object *object) = 0;

protected:
  ~EnumObjCallback() = default;
};

/// Called per property; non-zero to go on.
class EnumPropCallback {
public:
  virtual int process(Property *property) = 0;

protected:
  ~EnumPropCallback() = default;
};

/// Called per referring (object, property); non-zero to go on.
class EnumRefCallback {
public:
  virtual int process(Object *object, Property *property) = 0;

protected:
  ~EnumRefCallback() = default;
};

/// Called once for each object a parse added. The name may be changed (the
/// object is then renamed, and this parse's references follow); a result of
/// 0 marks the object as skipped.
class ParseObjCallback {
public:
  virtual int process(const CharString &type, CharString &name, Object *object) = 0;

protected:
  ~ParseObjCallback() = default;
};

class Property {
public:
  virtual const char *getName() = 0;
  /// Evaluates at the time; hold non-zero takes the key at or before the time
  /// instead of blending. 1 with out set, or 0 with out untouched.
  virtual int getValue(Value &out, double time, int hold) = 0;
  virtual ParseInfo getParseInfo() = 0;
  /// Properties whose expressions refer to this one, newest first.
  virtual int enumReferences(EnumRefCallback *callback) = 0;
  /// Replaces the expression by a constant (NUMBER, VECTOR, MATRIX, COLOR,
  /// ACOLOR, TRANSFORM, OBJECTID: 1; other kinds leave no expression: 0).
  virtual int setValue(const Value &value) = 0;
  virtual int getNumKeys() = 0;
  virtual double getKeyTime(int index) = 0;
  /// Element count at the time; -1 when the expression is not a list.
  virtual int getNumElements(double time) = 0;
  virtual ~Property() = default;
};

class Object {
public:
  virtual const char *getName() = 0;
  virtual const char *getType() = 0;
  virtual int getNumProperties() = 0;
  virtual int enumProperties(EnumPropCallback *callback) = 0;
  /// 0 with nothing changed when there is no such property.
  virtual int getPropertyValue(const char *name, Value &out, double time) = 0;
  virtual Property *findProperty(const char *name) = 0;
  virtual ParseInfo getParseInfo() = 0;
  virtual ~Object() = default;
  virtual int isSkipped() = 0;
};

class Parser {
public:
  virtual int parseFile(const char *fileName, ParseObjCallback *objectCallback, ProgressCallback *progress) = 0;
  virtual int parseFile(const char *fileName, ProgressCallback *progress, const char *nameAffix,
                        int affixIsSuffix) = 0;
  virtual void clear() = 0;
  virtual int getNumObjects() = 0;
  /// Mode 0: every object; 2: objects the last parse merged into; other:
  /// objects added by the last parse.
  virtual int enumObjects(EnumObjCallback *callback, int mode) = 0;
  virtual Object *findObject(const char *name) = 0;
  virtual int removeObject(const char *name) = 0;
  /// 0 when no object has the old name, or another object of its type holds
  /// the new one.
  virtual int renameObject(const char *oldName, const char *newName) = 0;
  virtual ParseInfo getParseInfo() = 0;
  virtual void setIncludePaths(const char *paths, int clearFirst) = 0;
  virtual ~Parser() = default;
  virtual int parseFile(const char *fileName, ParseObjCallback *objectCallback, ProgressCallback *progress,
                        const char *nameAffix, int affixIsSuffix) = 0;
  /// Reads the text in place; the parser keeps a reference to it.
  virtual int parseBuffer(const CharString &text, ProgressCallback *progress, ParseObjCallback *objectCallback,
                          const char *nameAffix, int affixIsSuffix) = 0;
  /// The parser takes ownership of the stream.
  virtual int parseStream(PBufStream *stream, ProgressCallback *progress, ParseObjCallback *objectCallback,
                          const char *nameAffix, int affixIsSuffix) = 0;
  /// Takes effect at the next parse.
  virtual void setTime(int relativeTime, double time) = 0;
};

/// Null when memory runs out.
Parser *createParser();
/// Null is allowed.
void destroyParser(Parser *parser);

} // namespace ZnUtils
