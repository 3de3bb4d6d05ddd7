/*
 * Holds the working parts of the syntax tree: how nodes give back their subtrees, hand out
 * elements, keep interpolation keys and merge redefined properties, and how the pools build nodes.
 * A make function takes a node from its pool and sets it up for the new use; releasing a pooled
 * node returns it there. A redefinition runs from ObjectAST::mergeFrom or addProperty through
 * findProperty to PropertyAST::mergeValue, which may turn a plain value into an interpolation.
 * Keys are appended in arrival order, so sortKeys has to run before getNumElements picks one by
 * time.
 */
#include "znutils/znscene/parser/AST.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "znutils/znscene/parser/ASTNodePools.h"
#include "znutils/znscene/parser/CalculationVisitor.h"
#include "znutils/znscene/parser/EvaluationDepth.h"
#include "znutils/znscene/parser/Exceptions.h"
#include "znutils/znscene/parser/TextJoin.h"
#include "znutils/znscene/parser/Interpolation.h"
#include "znutils/znscene/parser/PropertyNameIndex.h"
#include "znutils/znscene/parser/Value.h"

namespace ZnUtils {

namespace {

// Clears the owner's pointer as well, so a node waiting in its pool keeps no child that has
// already been given back.
void releaseChild(ExpressionAST *&child) {
  if (child) {
    child->release();
    child = nullptr;
  }
}

} // namespace

ExpressionAST *ExpressionAST::getElement(int) { throw NotIndexableException(CharString()); }

// -1 stands for a value without an element count, as against 0, which an empty list reports.
int ExpressionAST::getNumElements(double) { return -1; }

void NumberExpressionAST::release() { pools->numbers.give(this); }

void StringExpressionAST::release() { pools->strings.give(this); }

// Strings from makeString have textLoaded set and return at the first test; long ones are read
// from location once and kept. The flag has to be tested under the lock, or a waiting thread would
// load the text a second time.
CharString StringExpressionAST::getText() {
  // The first load of a long literal is serialised as a whole, so two
  // threads evaluating it at once see one complete text.
  static std::mutex loadLock;
  std::lock_guard<std::mutex> guard(loadLock);
  if (textLoaded)
    return text;
  CharString loaded;
  if (length > 0) {
    std::vector<char> buffer(static_cast<size_t>(length));
    if (location.readText(buffer.data(), length)) {
      // Only backslash-quote and backslash-backslash are unescaped.
      std::string out;
      out.reserve(buffer.size());
      // A negative firstEscape means there is no escape, and the whole buffer is copied at once.
      // Otherwise only the part from it on is examined: with length 6 and firstEscape 2, two
      // characters are copied and the loop handles indices 2 to 5.
      int32_t from = firstEscape < 0 ? length : firstEscape;
      out.assign(buffer.data(), static_cast<size_t>(std::min(from, length)));
      for (int32_t i = from; i < length; ++i) {
        char c = buffer[static_cast<size_t>(i)];
        // The four characters a, backslash, quote, b give the three a, quote, b. A backslash
        // before n stays in the text, and so does one at the very end, where nothing follows it.
        if (c == '\\' && i + 1 < length && (buffer[i + 1] == '\'' || buffer[i + 1] == '\\')) {
          out.push_back(buffer[static_cast<size_t>(++i)]);
          continue;
        }
        out.push_back(c);
      }
      loaded.assign(out.data(), static_cast<int64_t>(out.size()));
    }
  }
  text = loaded; // an unreadable source gives the empty text
  // Set after a failed read too, so later calls return the empty text without trying the source
  // again.
  textLoaded = 1;
  return text;
}

void VectorExpressionAST::release() {
  releaseChild(x);
  releaseChild(y);
  releaseChild(z);
  pools->vectors.give(this);
}

ExpressionAST *VectorExpressionAST::getElement(int index) {
  switch (index) {
  case 0: return x;
  case 1: return y;
  case 2: return z;
  default: throw InvalidOpException("Index out of range");
  }
}

void AColorExpressionAST::release() {
  releaseChild(r);
  releaseChild(g);
  releaseChild(b);
  releaseChild(a);
  pools->acolors.give(this);
}

ExpressionAST *AColorExpressionAST::getElement(int index) {
  switch (index) {
  case 0: return r;
  case 1: return g;
  case 2: return b;
  case 3: return a;
  default: throw InvalidOpException("Index out of range");
  }
}

void MatrixExpressionAST::release() {
  releaseChild(row0);
  releaseChild(row1);
  releaseChild(row2);
  pools->matrices.give(this);
}

ExpressionAST *MatrixExpressionAST::getElement(int index) {
  switch (index) {
  case 0: return row0;
  case 1: return row1;
  case 2: return row2;
  default: throw InvalidOpException("Index out of range");
  }
}

void TransformExpressionAST::release() {
  releaseChild(matrix);
  releaseChild(offset);
  pools->transforms.give(this);
}

// An index other than 0 or 1 gives null here, where the vector, colour and matrix versions throw,
// so a caller has to check the result.
ExpressionAST *TransformExpressionAST::getElement(int index) {
  return index == 0 ? matrix : index == 1 ? offset : nullptr;
}

void TransformHexExpressionAST::release() {
  hasText = 0;
  pools->transformHexes.give(this);
}

void NegatedExpressionAST::release() {
  releaseChild(operand);
  pools->negations.give(this);
}

ExpressionAST *NegatedExpressionAST::getElement(int index) {
  EvaluationDepth guard;
  return operand->getElement(index);
}

void ObjectIDExpressionAST::release() { pools->objectIds.give(this); }

// Gives back this key and every key after it. The loop keeps a long chain from using stack per
// key, and next is read before give because the node belongs to the pool from then on.
void KeyList::release() {
  KeyList *key = this;
  while (key) {
    releaseChild(key->time);
    releaseChild(key->value);
    KeyList *next = key->next;
    key->next = nullptr;
    key->pools->keys.give(key);
    key = next;
  }
}

void InterpolateExpressionAST::release() {
  if (firstKey)
    firstKey->release();
  // Releasing the first key has given back the whole chain, so these pointers and the ones in
  // keyTimes must not outlive it.
  firstKey = lastKey = nullptr;
  keyCount = 0;
  keyTimes.clear();
  pools->interpolations.give(this);
}

// Takes over both expressions and links the key before its time is evaluated. If the evaluation
// throws Exception, the record keeps time 0.0 and is still stored, so the chain and keyTimes go on
// having one entry per key.
void InterpolateExpressionAST::addKey(ExpressionAST *time, ExpressionAST *value) {
  KeyList *key = pools->makeKeyList();
  key->time = time;
  key->value = value;
  if (lastKey)
    lastKey->next = key;
  else
    firstKey = key;
  lastKey = key;
  ++keyCount;
  KeyTime record{key, 0.0};
  try {
    record = evaluateKeyTime(key);
  } catch (const Exception &) {
    // References are bound only after the parse; the keys are timed again
    // when they are sorted then.
  }
  applyRelativeTime(record);
  keyTimes.push_back(record);
}

// With relativeTime set, only the fraction of the key time counts, added to baseTime: with
// baseTime 10, a time of 3.25 becomes 10.25 and 3.0 becomes 10. A fraction smaller than 1e-6 is
// taken as rounding noise and gives baseTime exactly.
void InterpolateExpressionAST::applyRelativeTime(KeyTime &record) const {
  if (!relativeTime)
    return;
  double whole = 0.0;
  double f = std::modf(record.time, &whole);
  record.time = std::fabs(f) >= std::max(1e-6, 1e-6 * std::fabs(f)) ? baseTime + f : baseTime;
}

// All times are computed before any link changes, so an exception from evaluateKeyTime leaves the
// chain in its old order. Keys A, B, C at times 5, 1, 3 end up linked as B, C, A.
void InterpolateExpressionAST::sortKeys() {
  keyTimes.clear();
  for (KeyList *key = firstKey; key; key = key->next) {
    KeyTime record = evaluateKeyTime(key);
    applyRelativeTime(record);
    keyTimes.push_back(record);
  }
  if (keyTimes.empty())
    return;
  sortKeyRecords(keyTimes.data(), 0, static_cast<int>(keyTimes.size()) - 1);
  firstKey = keyTimes.front().key;
  for (size_t i = 0; i + 1 < keyTimes.size(); ++i)
    keyTimes[i].key->next = keyTimes[i + 1].key;
  lastKey = keyTimes.back().key;
  // The latest key may still point to its old successor. With A at time 2 and B at time 1, the
  // chain becomes B, A while A still points to B, and a walk would never end without this line.
  lastKey->next = nullptr;
}

// Splices the other chain on without sorting. The time records come over as the other node
// computed them, and the next sortKeys times them by this node's relativeTime and baseTime. The
// other node is left empty, so releasing it does not give back the moved keys.
void InterpolateExpressionAST::takeKeys(InterpolateExpressionAST &other) {
  if (!other.firstKey)
    return;
  if (lastKey)
    lastKey->next = other.firstKey;
  else
    firstKey = other.firstKey;
  lastKey = other.lastKey;
  keyCount += other.keyCount;
  keyTimes.insert(keyTimes.end(), other.keyTimes.begin(), other.keyTimes.end());
  other.firstKey = other.lastKey = nullptr;
  other.keyCount = 0;
  other.keyTimes.clear();
}

// Asks the key nearest to t. The scan needs ascending times, as it takes the last record before t
// and the first at or after it. For keys at 1 and 4, t = 2 picks the key at 1, while t = 2.5 is a
// tie and picks the key at 4. A missing side counts as immensely far away, so the other one wins.
int InterpolateExpressionAST::getNumElements(double t) {
  if (keyCount == 0)
    return -1;
  // Keys are sorted whenever a parse changes them, so counting needs no sort
  // (and stays safe while other threads evaluate).
  constexpr double kMissing = 1.7976931348623157e308;
  const KeyTime *previous = nullptr, *current = nullptr;
  for (const KeyTime &record : keyTimes) {
    if (record.time < t)
      previous = &record;
    else if (!current)
      current = &record;
  }
  double previousTime = previous ? previous->time : kMissing;
  double currentTime = current ? current->time : kMissing;
  const KeyTime *chosen = std::fabs(t - previousTime) >= std::fabs(t - currentTime) ? current : previous;
  if (!chosen || !chosen->key || !chosen->key->value)
    return -1;
  return chosen->key->value->getNumElements(t);
}

void ObjectReferenceAST::release() { pools->objectReferences.give(this); }

// The target is only borrowed; it belongs to its object and is not released here.
void PropertyReferenceAST::release() { delete this; }

ExpressionAST *PropertyReferenceAST::getElement(int index) {
  if (!target || !target->value)
    throw InvalidOpException(joinText({"Unresolved reference to ", name.c_str()}));
  // Following the target leaves this node's own subtree, so the depth limit of the grammar does
  // not cover this recursion; the guard lives until the nested call returns.
  EvaluationDepth guard;
  return target->value->getElement(index);
}

void RuntimeValueAST::release() { delete this; }

void BinaryExpressionAST::release() {
  releaseChild(left);
  releaseChild(right);
  delete this;
}

void BuiltinFunctionAST::release() {
  for (int i = 0; i < argCount && i < 4; ++i)
    releaseChild(args[i]);
  delete this;
}

void ListExpressionAST::release() {
  for (ExpressionAST *&item : items)
    releaseChild(item);
  delete this;
}

ExpressionAST *ListExpressionAST::getElement(int index) {
  if (index < 0 || index >= static_cast<int>(items.size()))
    throw InvalidOpException("Index out of range");
  return items[static_cast<size_t>(index)];
}

void ArrayExpressionAST::release() {
  for (ExpressionAST *&index : indices)
    releaseChild(index);
  releaseChild(base);
  delete this;
}

// Gives back the value but not the properties linked after this one, so code walking a chain must
// read next first.
void PropertyAST::release() {
  releaseChild(value);
  referrers.clear();
  next = nullptr;
  handle = nullptr;
  pools->properties.give(this);
}

// Constructor and destructor are defined here because the unique_ptr member needs the full
// PropertyNameIndex type, which the header only declares.
ObjectAST::ObjectAST() = default;
ObjectAST::~ObjectAST() = default;

// Forgets the properties without releasing them; the caller must already have released them or
// hold the chain itself, as mergeFrom does.
void ObjectAST::clearProperties() {
  firstProperty = nullptr;
  propertyCount_ = 0;
  index_.reset();
}

void ObjectAST::release() {
  PropertyAST *property = firstProperty;
  while (property) {
    PropertyAST *following = property->next;
    property->release();
    property = following;
  }
  clearProperties();
  previous = next = nullptr;
  handle = nullptr;
  pools->objects.give(this);
}

void PropertyAST::evaluate(Value &out, CalculationVisitor &visitor) {
  out = value ? visitor.evaluate(*value) : Value();
}

PropertyAST *ObjectAST::findProperty(const char *name) const {
  const char *text = name ? name : "";
  if (index_)
    return index_->find(text);
  for (PropertyAST *p = firstProperty; p; p = p->next)
    if (p->name == text)
      return p;
  return nullptr;
}

PropertyAST *ObjectAST::findProperty(const CharString &name) const { return findProperty(name.c_str()); }

// Expects the property to be linked and counted already. The first 15 need no index; the 16th
// builds it from the whole chain, which includes the new property, hence the early return. Later
// ones are added singly.
void ObjectAST::indexProperty(PropertyAST *property) {
  if (!index_) {
    if (propertyCount_ < kIndexFrom)
      return;
    index_ = std::make_unique<PropertyNameIndex>();
    for (PropertyAST *p = firstProperty; p; p = p->next)
      index_->add(p->name.c_str(), p);
    return;
  }
  index_->add(property->name.c_str(), property);
}

// Takes over the property. On a name already present the existing node stays, keeping its source
// name and line, and the new node is released after the merge. Otherwise it goes to the front, so
// the chain runs from newest to oldest.
void ObjectAST::addProperty(PropertyAST *property, double time0, double time1) {
  if (PropertyAST *existing = findProperty(property->name)) {
    existing->mergeValue(*property, time0, time1);
    property->release();
    return;
  }
  property->next = firstProperty;
  firstProperty = property;
  ++propertyCount_;
  indexProperty(property);
}

void ObjectAST::mergeFrom(ObjectAST &other, double time0, double time1) {
  PropertyAST *property = other.firstProperty;
  // The chain is detached first, because addProperty rewrites each next pointer or releases the
  // node, and the other object must not keep pointing into it.
  other.clearProperties();
  while (property) {
    PropertyAST *following = property->next;
    property->next = nullptr;
    addProperty(property, time0, time1);
    property = following;
  }
}

// A plain value is replaced if the two times differ by less than 0.001. Otherwise both definitions
// become keys: 5 at time 0 followed by 8 at time 1 gives the keys (0, 5) and (1, 8). An existing
// interpolation just gains keys, which still have to be sorted.
void PropertyAST::mergeValue(PropertyAST &other, double time0, double time1) {
  if (value && !value->isInterpolated() && std::fabs(time0 - time1) < 0.001) {
    value->release();
    value = other.value;
    other.value = nullptr;
    return;
  }
  InterpolateExpressionAST *interpolation = nullptr;
  if (value && value->isInterpolated()) {
    interpolation = static_cast<InterpolateExpressionAST *>(value);
  } else {
    interpolation = pools->makeInterpolate();
    if (value)
      interpolation->addKey(pools->makeNumber(time0), value);
    // The old value has to be in the first key by now, since this overwrites the only other
    // pointer to it.
    value = interpolation;
  }
  if (!other.value)
    return;
  if (!other.value->isInterpolated()) {
    interpolation->addKey(pools->makeNumber(time1), other.value);
    // The key owns the expression now; left in place, it would be released again together with the
    // other property.
    other.value = nullptr;
  } else {
    interpolation->takeKeys(*static_cast<InterpolateExpressionAST *>(other.value));
  }
}

int PropertyAST::setValue(const Value &v) {
  releaseChild(value);
  auto number = [this](double d) -> ExpressionAST * { return pools->makeNumber(d); };
  auto vector3 = [&](int kind, double a, double b, double c) -> ExpressionAST * {
    return pools->makeVector(kind, number(a), number(b), number(c));
  };
  auto matrixNode = [&](const Matrix &m) -> ExpressionAST * {
    return pools->makeMatrix(vector3(3, m.m[0].x, m.m[0].y, m.m[0].z), vector3(3, m.m[1].x, m.m[1].y, m.m[1].z),
                             vector3(3, m.m[2].x, m.m[2].y, m.m[2].z));
  };
  switch (v.getType()) {
  case Value::NUMBER:
    value = number(v.number());
    return 1;
  case Value::VECTOR: {
    DoubleVector d = v.vector();
    value = vector3(3, d.x, d.y, d.z);
    return 1;
  }
  case Value::COLOR: {
    Color c = v.color();
    value = vector3(5, c.r, c.g, c.b);
    return 1;
  }
  case Value::ACOLOR: {
    AColor c = v.acolor();
    value = pools->makeAColor(number(c.r), number(c.g), number(c.b), number(c.a));
    return 1;
  }
  case Value::MATRIX:
    value = matrixNode(v.matrix());
    return 1;
  // Builds 18 nodes: the transform itself, 1 + 3 + 9 for the matrix with its rows and numbers, and
  // 1 + 3 for the offset.
  case Value::TRANSFORM: {
    TraceTransform t = v.getTransform();
    value = pools->makeTransform(matrixNode(matrixOf(t)), vector3(3, t.offset[0], t.offset[1], t.offset[2]));
    return 1;
  }
  case Value::OBJECTID:
    value = pools->makeObjectId(v.objectId());
    return 1;
  default:
    return 0;
  }
}

// --- pools -----------------------------------------------------------------

NumberExpressionAST *ASTNodePools::makeNumber(double v) {
  NumberExpressionAST *node = numbers.take();
  node->pools = this;
  node->value = v;
  return node;
}

StringExpressionAST *ASTNodePools::makeString(const CharString &text, const CharString &sourceDirectory) {
  StringExpressionAST *node = strings.take();
  node->pools = this;
  node->text = text;
  node->sourceDirectory = sourceDirectory;
  node->location = SourcePosition();
  node->length = static_cast<int32_t>(text.length());
  node->textLoaded = 1;
  node->firstEscape = -1;
  return node;
}

// Stores only where the literal lies, leaving the reading to getText. The length counts raw
// characters, backslashes included, so the final text can be shorter.
StringExpressionAST *ASTNodePools::makeLongString(const SourcePosition &location, int32_t length,
                                                  const CharString &sourceDirectory, int32_t firstEscape) {
  StringExpressionAST *node = strings.take();
  node->pools = this;
  node->text = CharString();
  node->sourceDirectory = sourceDirectory;
  node->location = location;
  node->length = length;
  node->textLoaded = 0;
  node->firstEscape = firstEscape;
  return node;
}

VectorExpressionAST *ASTNodePools::makeVector(int32_t kind, ExpressionAST *x, ExpressionAST *y, ExpressionAST *z) {
  VectorExpressionAST *node = vectors.take();
  node->pools = this;
  node->kind = kind;
  node->x = x;
  node->y = y;
  node->z = z;
  return node;
}

AColorExpressionAST *ASTNodePools::makeAColor(ExpressionAST *r, ExpressionAST *g, ExpressionAST *b,
                                              ExpressionAST *a) {
  AColorExpressionAST *node = acolors.take();
  node->pools = this;
  node->r = r;
  node->g = g;
  node->b = b;
  node->a = a;
  return node;
}

MatrixExpressionAST *ASTNodePools::makeMatrix(ExpressionAST *row0, ExpressionAST *row1, ExpressionAST *row2) {
  MatrixExpressionAST *node = matrices.take();
  node->pools = this;
  node->row0 = row0;
  node->row1 = row1;
  node->row2 = row2;
  return node;
}

TransformExpressionAST *ASTNodePools::makeTransform(ExpressionAST *matrix, ExpressionAST *offset) {
  TransformExpressionAST *node = transforms.take();
  node->pools = this;
  node->matrix = matrix;
  node->offset = offset;
  return node;
}

TransformHexExpressionAST *ASTNodePools::makeTransformHex(const SourcePosition &location, int32_t length) {
  TransformHexExpressionAST *node = transformHexes.take();
  node->pools = this;
  node->hasText = 1;
  node->location = location;
  node->length = length;
  return node;
}

NegatedExpressionAST *ASTNodePools::makeNegated(ExpressionAST *operand) {
  NegatedExpressionAST *node = negations.take();
  node->pools = this;
  node->operand = operand;
  return node;
}

ObjectIDExpressionAST *ASTNodePools::makeObjectId(uint64_t id) {
  ObjectIDExpressionAST *node = objectIds.take();
  node->pools = this;
  node->id = id;
  return node;
}

ObjectReferenceAST *ASTNodePools::makeObjectReference(const CharString &name) {
  ObjectReferenceAST *node = objectReferences.take();
  node->pools = this;
  node->name = name;
  // Release leaves these fields alone, so a reused node would otherwise carry the parser and
  // serial of an earlier reference.
  node->parser = nullptr;
  node->parseSerial = 0;
  node->wrapped = 0;
  return node;
}

InterpolateExpressionAST *ASTNodePools::makeInterpolate() {
  InterpolateExpressionAST *node = interpolations.take();
  node->pools = this;
  node->firstKey = node->lastKey = nullptr;
  node->keyCount = 0;
  node->relativeTime = 0;
  node->baseTime = 0.0;
  node->keyTimes.clear();
  return node;
}

KeyList *ASTNodePools::makeKeyList() {
  KeyList *node = keys.take();
  node->pools = this;
  node->time = node->value = nullptr;
  node->next = nullptr;
  return node;
}

PropertyAST *ASTNodePools::makeProperty(const CharString &name, ExpressionAST *value, const CharString &sourceName,
                                        int32_t line) {
  PropertyAST *node = properties.take();
  node->pools = this;
  node->name = name;
  node->value = value;
  node->sourceName = sourceName;
  node->line = line;
  node->next = nullptr;
  node->referrers.clear();
  node->handle = nullptr;
  return node;
}

ObjectAST *ASTNodePools::makeObject() {
  ObjectAST *node = objects.take();
  node->pools = this;
  node->clearProperties();
  node->previous = node->next = nullptr;
  // Release does not reset flags, type or name; without this, a rejected object's bit 0 would pass
  // to the next object made from the node.
  node->flags = 0;
  node->handle = nullptr;
  node->type = CharString();
  node->name = CharString();
  return node;
}

// Reaches pooled nodes only. Heap nodes such as PropertyReferenceAST or ListExpressionAST are in
// none of these pools and go away through their own release.
void ASTNodePools::clear() {
  strings.clear();
  numbers.clear();
  acolors.clear();
  vectors.clear();
  matrices.clear();
  negations.clear();
  objectIds.clear();
  objectReferences.clear();
  transforms.clear();
  transformHexes.clear();
  interpolations.clear();
  keys.clear();
  properties.clear();
  objects.clear();
}

} // namespace ZnUtils
