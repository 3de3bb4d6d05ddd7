#pragma once
// Root of the syntax tree: the objects of every parse into one parser, with
// an index by (type, name) and one by name. The name index keeps the first
// object registered under a name.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "znutils/znscene/parser/AST.h"

namespace ZnUtils {

class ProgramAST : public AST {
public:
  ~ProgramAST() override;
  /// Releases every object, last first, then deletes the program.
  void release() override;

  /// Adds a parsed object or merges it into the object of the same type and
  /// name; returns the object now standing for the definition.
  ObjectAST *addObject(ObjectAST *object, double time0, double time1, std::vector<ObjectAST *> *merged);
  /// Moves every object of a later parse into this program, last first,
  /// each with the times it was defined at. Objects merged into existing
  /// ones go to `merged`, new ones to `added` (in the order reached, that is
  /// reverse text order).
  void mergeProgram(ProgramAST &other, std::vector<ObjectAST *> &merged, std::vector<ObjectAST *> &added);
  ObjectAST *findObject(const char *name) const;
  ObjectAST *findObject(const CharString &type, const CharString &name) const;
  /// False (nothing changed) when another object of the same type holds the
  /// new name: both indexes must keep naming one object per key.
  bool renameObject(ObjectAST *object, const CharString &newName);
  /// Unlinks and releases the object.
  void removeObject(ObjectAST *object);
  /// Objects in definition order.
  std::vector<ObjectAST *> objectsInOrder() const;

  ObjectAST *lastObject = nullptr;
  int32_t objectCount = 0;

private:
  static std::string setKey(const CharString &type, const CharString &name);
  void unregister(ObjectAST *object);
  void registerObject(ObjectAST *object);

  std::unordered_map<std::string, ObjectAST *> objectSet_;
  std::unordered_map<std::string, ObjectAST *> nameIndex_;
};

} // namespace ZnUtils
