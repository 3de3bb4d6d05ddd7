/*
 * Carries a parse from its text source to object handles that callers can query. An entry point
 * pushes its source into the preprocessor, then goes through runGuarded into parse, which runs the
 * grammar, decorates the new program and either adopts it as program_ or merges it into the one
 * already held. Handles are built last, so a failed grammar or decoration leaves the object table
 * as it was. That table keeps handles in order, with null holes where objects were removed, and a
 * map from handle to slot; both borrow the handles from the pools.
 */
#include "znutils/znscene/parser/ParserImpl.h"

#include <algorithm>
#include <new>
#include <string>

#include "znutils/core/PBufStream.h"
#include "znutils/znscene/parser/DecorationVisitor.h"
#include "znutils/znscene/parser/Exceptions.h"
#include "znutils/znscene/parser/ReferenceBinding.h"
#include "znutils/znscene/parser/SyntaxParser.h"
#include "znutils/znscene/parser/Tokenizer.h"

namespace ZnUtils {

namespace {

/// A caller's memory stream as a parser source (owned).
class BufStreamSource final : public TextSource {
public:
  // Takes ownership: the caller's stream is deleted together with this source.
  explicit BufStreamSource(PBufStream *stream) : stream_(stream) {}
  // A stream that is already open is taken as it stands and is not rewound. An ErrorCode that
  // tests true means failure.
  bool open(CharString &errorText) override {
    if (stream_->isOpen())
      return true;
    ErrorCode error = stream_->Open();
    if (error)
      errorText = error.getText();
    return !error;
  }
  bool isOpen() const override { return stream_->isOpen() != 0; }
  // Reads until n bytes are there or the stream ends, so a short result means the end, not a
  // partial read. The stream counts in 32 bits, hence pieces of at most 1 GiB: a request for 2.5
  // GiB becomes 1, 1 and 0.5. An error gives -1 even when earlier pieces arrived.
  int64_t read(char *buffer, int64_t n, CharString &errorText) override {
    int64_t total = 0;
    while (total < n) {
      int32_t chunk = static_cast<int32_t>(std::min<int64_t>(n - total, 1 << 30));
      int32_t got = 0;
      ErrorCode error = stream_->Read(buffer + total, chunk, &got);
      if (error) {
        errorText = error.getText();
        return -1;
      }
      if (got <= 0)
        break;
      total += got;
    }
    return total;
  }
  // Seek reports an error as true, this interface reports success as true, hence the negation.
  bool seek(int64_t position) override { return !stream_->Seek(position); }
  int64_t position() const override { return stream_->getPosition(); }
  int64_t size() const override { return stream_->getSize(); }
  void close() override { stream_->Close(); }

private:
  std::unique_ptr<PBufStream> stream_;
};

} // namespace

Parser *createParser() { return new (std::nothrow) ParserImpl(); }

void destroyParser(Parser *parser) { delete parser; }

// Member destruction alone would not release the program; clear does so while the pools and source
// streams still exist.
ParserImpl::~ParserImpl() { clear(); }

int ParserImpl::parseFile(const char *fileName, ParseObjCallback *objectCallback, ProgressCallback *progress) {
  return parseFile(fileName, objectCallback, progress, nullptr, 0);
}

int ParserImpl::parseFile(const char *fileName, ProgressCallback *progress, const char *nameAffix,
                          int affixIsSuffix) {
  return parseFile(fileName, nullptr, progress, nameAffix, affixIsSuffix);
}

int ParserImpl::parseFile(const char *fileName, ParseObjCallback *objectCallback, ProgressCallback *progress,
                          const char *nameAffix, int affixIsSuffix) {
  // The file is looked up and opened here, before parse runs, so a missing file changes neither
  // the serial nor the objects of the last parse.
  if (!preprocessor_.pushFile(fileName ? fileName : "", progress)) {
    status_ = preprocessor_.getParseInfo();
    status_.fileName = fileName;
    status_.line = 0;
    return 0;
  }
  return runGuarded(objectCallback, nameAffix, affixIsSuffix, true);
}

int ParserImpl::parseBuffer(const CharString &text, ProgressCallback *progress, ParseObjCallback *objectCallback,
                            const char *nameAffix, int affixIsSuffix) {
  // A language exception leaving the parse (a source error at the first
  // character) passes to the caller here; memory exhaustion is a 0 result.
  preprocessor_.pushBuffer(text, progress);
  return runGuarded(objectCallback, nameAffix, affixIsSuffix, false);
}

int ParserImpl::parseStream(PBufStream *stream, ProgressCallback *progress, ParseObjCallback *objectCallback,
                            const char *nameAffix, int affixIsSuffix) {
  if (!stream) {
    status_.line = 0;
    status_.text = "No stream to parse";
    return 0;
  }
  // From here the stream belongs to the preprocessor, also when the parse then fails. The null
  // test has to come first, because the source uses the stream unchecked.
  preprocessor_.pushSource(std::make_unique<BufStreamSource>(stream), progress);
  return runGuarded(objectCallback, nameAffix, affixIsSuffix, false);
}

int ParserImpl::runGuarded(ParseObjCallback *objectCallback, const char *nameAffix, int affixIsSuffix,
                           bool catchLanguageErrors) {
  // The file forms turn the language's exceptions into a 0 result with the
  // reason; every form turns memory exhaustion into one.
  try {
    return parse(objectCallback, nameAffix, affixIsSuffix);
  } catch (const Exception &e) {
    if (!catchLanguageErrors)
      throw;
    status_.text = e.getMessage();
  } catch (const std::bad_alloc &) {
    status_.text = "Out of memory";
  }
  status_.line = 0;
  return 0;
}

int ParserImpl::parse(ParseObjCallback *objectCallback, const char *nameAffix, int affixIsSuffix) {
  // The root source was pushed before these times are set, so the time stored with it is an older
  // one. That does no harm: openSource takes the stored time for includes only.
  preprocessor_.relativeTime = relativeTime_;
  preprocessor_.previousTime = preprocessor_.currentTime;
  preprocessor_.currentTime = time_;
  // Counts failed parses too, so a serial is not reused. It is handed to the grammar, to the
  // rebinding after a merge and to the renaming after callbacks.
  ++parseSerial_;

  ProgramAST *program = nullptr;
  {
    SyntaxParser::Settings settings;
    settings.nameAffix = nameAffix;
    settings.affixAsSuffix = affixIsSuffix;
    settings.relativeTime = relativeTime_;
    settings.baseTime = time_;
    settings.parseSerial = parseSerial_;
    // A failure of the tokenizer's first read leaves here before the
    // grammar runs: the entry point records its text with line 0.
    Tokenizer tokenizer(preprocessor_);
    SyntaxParser grammar(tokenizer, preprocessor_, pools_, settings);
    program = grammar.parseProgram();
    if (!program) {
      // The grammar's status has to be copied inside this block, since the grammar object ends
      // with it.
      status_ = grammar.status();
      return 0;
    }
  }

  bool first = program_ == nullptr;
  // The first program is adopted before it is decorated; the catch below has to undo this, or
  // program_ would point to a released program.
  if (first)
    program_ = program;
  try {
    DecorationVisitor decoration;
    decoration.setProgram(program);
    decoration.setParser(this);
    decoration.setRecordReferrers(first);
    decoration.decorate();
  } catch (const Exception &e) {
    if (first)
      program_ = nullptr;
    program->release();
    status_.text = e.getMessage();
    status_.line = 0;
    return 0;
  }

  std::vector<ObjectAST *> added;
  if (first) {
    added = program_->objectsInOrder();
    // In the first parse everything is new, so mode 1 and mode 0 of enumObjects visit the same
    // objects.
    firstNewIndex_ = 0;
    merged_.clear();
    objects_.clear();
    objectIndex_.clear();
    numRemoved_ = 0;
    for (ObjectAST *node : added)
      appendObject(buildHandles(node));
  } else {
    // Taken before anything is appended, as a count of live objects. With 5 slots and 1 hole it is
    // 4, which is the slot of the first new object once compactObjects has run.
    firstNewIndex_ = getNumObjects();
    merged_.clear();
    program_->mergeProgram(*program, merged_, added);
    program->release();
    std::reverse(added.begin(), added.end());
    // Holes must be closed before appending; otherwise the new objects would not start at slot
    // firstNewIndex_, where runObjectCallback begins.
    compactObjects();
    for (ObjectAST *node : added)
      appendObject(buildHandles(node));
    // Objects merged into keep their handle, so pointers held by callers stay valid; just the
    // properties they gained need new ones.
    for (ObjectAST *node : merged_)
      if (node->handle)
        completeHandles(node->handle);
    std::vector<ObjectAST *> touched = added;
    touched.insert(touched.end(), merged_.begin(), merged_.end());
    ReferenceBinding::rebindAfterMerge(*program_, touched, parseSerial_);
  }
  if (objectCallback) {
    // The callback sees the added objects, but references inside merged objects may name a renamed
    // one too, so both groups are passed on.
    std::vector<ObjectAST *> touched = added;
    touched.insert(touched.end(), merged_.begin(), merged_.end());
    runObjectCallback(objectCallback, touched);
  }
  return 1;
}

// Offers each added object to the callback once, then applies the renames in one pass at the end,
// when the whole set of old and new names is known. It relies on objects_ having no holes before
// firstNewIndex_, which parse ensures.
void ParserImpl::runObjectCallback(ParseObjCallback *callback, const std::vector<ObjectAST *> &touched) {
  std::unordered_map<std::string, CharString> renames;
  for (size_t i = static_cast<size_t>(firstNewIndex_); i < objects_.size(); ++i) {
    ObjectImpl *object = objects_[i];
    if (!object)
      continue;
    ObjectAST *node = object->node;
    CharString name;
    name.assign(node->name.c_str(), node->name.length()); // a copy the callback may change
    if (!callback->process(node->type, name, object))
      node->flags |= 1;
    if (!(name == node->name)) {
      CharString old = node->name;
      // A refused rename leaves the node's name alone and records nothing, so references to the
      // old name stay put.
      if (program_->renameObject(node, name))
        renames[old.c_str()] = name;
    }
  }
  ReferenceBinding::applyRenames(touched, parseSerial_, renames);
}

// Creates the handle of a node and of its properties and links both ways. Each property handle is
// put in front, so the handle chain runs opposite to the node chain: nodes A, B, C give handles C,
// B, A.
ObjectImpl *ParserImpl::buildHandles(ObjectAST *node) {
  ObjectImpl *object = objectHandles_.take();
  object->reset();
  object->node = node;
  node->handle = object;
  for (PropertyAST *p = node->firstProperty; p; p = p->next) {
    PropertyImpl *property = propertyHandles_.take();
    property->reset();
    property->node = p;
    p->handle = property;
    property->next = object->firstProperty;
    object->firstProperty = property;
    ++object->numProperties;
  }
  object->numBuiltProperties = object->numProperties;
  return object;
}

// Adds handles for properties gained by a merge. With 5 properties now and 3 built before, just
// the first 2 nodes of the chain are looked at; those that already have a handle are passed over.
void ParserImpl::completeHandles(ObjectImpl *object) {
  // New property nodes stand at the front of the node's chain, newest first.
  int32_t count = object->node->propertyCount();
  std::vector<PropertyAST *> fresh;
  PropertyAST *p = object->node->firstProperty;
  for (int32_t i = 0; i < count - object->numBuiltProperties && p; ++i, p = p->next)
    if (!p->handle)
      fresh.push_back(p);
  for (PropertyAST *node : fresh) {
    PropertyImpl *property = propertyHandles_.take();
    property->reset();
    property->node = node;
    node->handle = property;
    property->next = object->firstProperty;
    object->firstProperty = property;
    ++object->numProperties;
  }
  object->numBuiltProperties = object->numProperties;
}

// The slot is the size before the push, so the map entry must be written first.
void ParserImpl::appendObject(ObjectImpl *object) {
  objectIndex_[object] = static_cast<int32_t>(objects_.size());
  objects_.push_back(object);
}

// Closes the holes left by removeObject, keeping the order, and corrects the map: for A, hole, B
// the slot of B goes from 2 to 1.
void ParserImpl::compactObjects() {
  if (numRemoved_ == 0)
    return;
  std::vector<ObjectImpl *> kept;
  kept.reserve(objects_.size() - static_cast<size_t>(numRemoved_));
  for (ObjectImpl *object : objects_)
    if (object) {
      objectIndex_[object] = static_cast<int32_t>(kept.size());
      kept.push_back(object);
    }
  objects_.swap(kept);
  numRemoved_ = 0;
}

// Returns the number of calls made, including the one that asked to stop. Without a callback or a
// program it is 0.
int ParserImpl::enumObjects(EnumObjCallback *callback, int mode) {
  if (!callback || !program_)
    return 0;
  int calls = 0;
  auto visit = [&](ObjectImpl *object) {
    ++calls;
    return callback->process(object) != 0;
  };
  if (mode == 2) {
    for (ObjectAST *node : merged_)
      if (node->handle && !visit(node->handle))
        break;
    return calls;
  }
  // This limit counts live objects, not slots, so the loop below steps over holes without counting
  // them.
  size_t from = mode == 0 ? 0 : static_cast<size_t>(std::max(firstNewIndex_, 0));
  for (size_t i = 0, live = 0; i < objects_.size(); ++i) {
    if (!objects_[i])
      continue;
    if (live++ < from)
      continue;
    if (!visit(objects_[i]))
      break;
  }
  return calls;
}

Object *ParserImpl::findObject(const char *name) {
  if (!program_)
    return nullptr;
  ObjectAST *node = program_->findObject(name);
  return node ? node->handle : nullptr;
}

// Cuts the links from nodes to handles before the handles go back to their pools, where a later
// take may reuse them. The next pointer is read first because reset clears it.
void ParserImpl::releaseHandles(ObjectImpl *object) {
  PropertyImpl *property = object->firstProperty;
  while (property) {
    PropertyImpl *next = property->next;
    if (property->node)
      property->node->handle = nullptr;
    property->reset();
    propertyHandles_.give(property);
    property = next;
  }
  object->reset();
  objectHandles_.give(object);
}

// The order matters: the handle leaves the table and its pool first, then the node is dropped from
// merged_ and its references are detached, and last the program removes the node, which the
// earlier steps still use.
int ParserImpl::removeObject(const char *name) {
  if (!program_)
    return 0;
  ObjectAST *node = program_->findObject(name);
  if (!node)
    return 0;
  ObjectImpl *object = node->handle;
  if (object) {
    auto index = objectIndex_.find(object);
    if (index != objectIndex_.end()) {
      // The slot becomes a hole instead of being erased, so the slots stored for later objects
      // stay right.
      objects_[static_cast<size_t>(index->second)] = nullptr;
      if (index->second < firstNewIndex_)
        --firstNewIndex_;
      objectIndex_.erase(index);
      ++numRemoved_;
    }
    releaseHandles(object);
  }
  merged_.erase(std::remove(merged_.begin(), merged_.end(), node), merged_.end());
  ReferenceBinding::detachObject(*node);
  program_->removeObject(node);
  return 1;
}

int ParserImpl::renameObject(const char *oldName, const char *newName) {
  if (!program_)
    return 0;
  ObjectAST *node = program_->findObject(oldName);
  if (!node)
    return 0;
  // Handles need no update, because they read the name through their node.
  return program_->renameObject(node, CharString(newName)) ? 1 : 0;
}

void ParserImpl::setIncludePaths(const char *paths, int clearFirst) { preprocessor_.setIncludePaths(paths, clearFirst); }

// Releases the program before its pools are emptied, and the source streams after that. Include
// paths, the time setting, the serial and the last status survive, so the parser can be used again
// at once.
void ParserImpl::clear() {
  if (program_)
    program_->release();
  program_ = nullptr;
  objectHandles_.clear();
  propertyHandles_.clear();
  pools_.clear();
  objects_.clear();
  objectIndex_.clear();
  numRemoved_ = 0;
  preprocessor_.reset();
  firstNewIndex_ = 0;
  merged_.clear();
}

} // namespace ZnUtils
