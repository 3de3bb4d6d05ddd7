/*
 * Holds the state that lets several parses build up one set of objects. The program's nodes and
 * the handles point at each other, and the handle table adds order and quick removal on top, so a
 * change to one of them must be carried to the others.
 */
#pragma once
// The parser: owns the preprocessor, the program of everything parsed so
// far with its node pools, and the object and property handles.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "znutils/znscene/parser/ASTNodePools.h"
#include "znutils/znscene/parser/ObjectImpl.h"
#include "znutils/znscene/parser/Parser.h"
#include "znutils/znscene/parser/Preprocessor.h"
#include "znutils/znscene/parser/ProgramAST.h"

namespace ZnUtils {

class ParserImpl final : public Parser {
public:
  ParserImpl() = default;
  ~ParserImpl() override;

  int parseFile(const char *fileName, ParseObjCallback *objectCallback, ProgressCallback *progress) override;
  int parseFile(const char *fileName, ProgressCallback *progress, const char *nameAffix, int affixIsSuffix) override;
  void clear() override;
  // Removed objects leave null slots until the next merge, so the slot count alone would be too
  // high.
  int getNumObjects() override { return static_cast<int>(objects_.size()) - numRemoved_; }
  int enumObjects(EnumObjCallback *callback, int mode) override;
  Object *findObject(const char *name) override;
  int removeObject(const char *name) override;
  int renameObject(const char *oldName, const char *newName) override;
  ParseInfo getParseInfo() override { return status_; }
  void setIncludePaths(const char *paths, int clearFirst) override;
  int parseFile(const char *fileName, ParseObjCallback *objectCallback, ProgressCallback *progress,
                const char *nameAffix, int affixIsSuffix) override;
  int parseBuffer(const CharString &text, ProgressCallback *progress, ParseObjCallback *objectCallback,
                  const char *nameAffix, int affixIsSuffix) override;
  int parseStream(PBufStream *stream, ProgressCallback *progress, ParseObjCallback *objectCallback,
                  const char *nameAffix, int affixIsSuffix) override;
  // Just stores the values; parse copies them to the preprocessor and the grammar.
  void setTime(int relativeTime, double time) override {
    relativeTime_ = relativeTime;
    time_ = time;
  }

private:
  int parse(ParseObjCallback *objectCallback, const char *nameAffix, int affixIsSuffix);
  int runGuarded(ParseObjCallback *objectCallback, const char *nameAffix, int affixIsSuffix,
                 bool catchLanguageErrors);
  ObjectImpl *buildHandles(ObjectAST *node);
  void completeHandles(ObjectImpl *object);
  void appendObject(ObjectImpl *object);
  void compactObjects();
  void runObjectCallback(ParseObjCallback *callback, const std::vector<ObjectAST *> &touched);
  void releaseHandles(ObjectImpl *object);

  // Null until a first parse succeeds and again after clear; parse uses that to choose between
  // adopting and merging.
  ProgramAST *program_ = nullptr;
  ParseInfo status_;
  // Borrowed from objectHandles_; null where an object was removed.
  std::vector<ObjectImpl *> objects_;
  // Slot of each live handle in objects_, which spares removeObject a search.
  std::unordered_map<ObjectImpl *, int32_t> objectIndex_;
  // Number of null slots in objects_.
  int32_t numRemoved_ = 0;
  // Nodes the last successful parse merged into; empty after a first parse.
  std::vector<ObjectAST *> merged_;
  Preprocessor preprocessor_;
  // Number of live objects that precede those added by the last parse.
  int32_t firstNewIndex_ = 0;
  ASTNodePool<ObjectImpl> objectHandles_;
  ASTNodePool<PropertyImpl> propertyHandles_;
  ASTNodePools pools_;
  int32_t relativeTime_ = 0;
  double time_ = 0.0;
  // Raised at the start of each parse.
  int32_t parseSerial_ = 0;
};

} // namespace ZnUtils
