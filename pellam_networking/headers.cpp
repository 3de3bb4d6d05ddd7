/*
 * Stores HTTP headers in one flat array whose key word is either a small atom number for a
 * well-known name or a pointer to text. Lookups and changes pass the caller's key through
 * checkKey(), which turns it into an atom or a measured text, and then through findIndex(), which
 * scans the array. A flag on the set decides whether entries own malloc'ed copies or point at the
 * caller's strings, so it governs every free. Iterators cache one entry's words by position, and
 * refused input is recorded with markError().
 */
#include "pellam_headers.h"

#include <cstdlib>
#include <cstring>

#include "pellam_utils.h"

namespace Pellam::Networking {

namespace {

// Splits key words into two kinds: below 1024 is an atom number, anything else is a text pointer.
// This relies on no real string living at such a low address.
constexpr uintptr_t kAtomLimit = 1024;

// Indexed by atom value, so a name's position must equal its Atom constant. The nullptr gaps are
// numbers without a name.
const char *const kAtomNames[] = {"",     "Content-Length", nullptr, "Content-Type", nullptr,
                                  "Connection", nullptr, "Host",     nullptr,        "Location",
                                  nullptr, "User-Agent", nullptr,    "X-Forwarded-For"};

bool isAtomWord(uintptr_t key) { return key < kAtomLimit; }

// Returns -1 for an unlisted name. The length picks at most two candidates: ten characters could
// be Connection or User-Agent, and the comparison then decides. A name added to the table also
// needs its length here and in the kAtomLengths table of checkKey().
int32_t atomOfText(const char *text, int32_t length) {
  // One length switch, then a case-folded comparison.
  int32_t candidates[2] = {-1, -1};
  switch (length) {
  case 4: candidates[0] = Atom::kHost; break;
  case 8: candidates[0] = Atom::kLocation; break;
  case 10:
    candidates[0] = Atom::kConnection;
    candidates[1] = Atom::kUserAgent;
    break;
  case 12: candidates[0] = Atom::kContentType; break;
  case 14: candidates[0] = Atom::kContentLength; break;
  case 15: candidates[0] = Atom::kXForwardedFor; break;
  default: return -1;
  }
  for (int32_t c : candidates)
    if (c > 0 && Headers::namesEqual(text, kAtomNames[c], length)) return c;
  return -1;
}

// The source needs no terminator, but the copy gets one because the rest of the class measures
// stored text with strlen. The caller owns the result, which is nullptr when malloc fails.
char *copyText(const char *text, int32_t length) {
  char *p = static_cast<char *>(std::malloc(static_cast<size_t>(length) + 1));
  if (!p) return nullptr;
  std::memcpy(p, text, static_cast<size_t>(length));
  p[length] = 0;
  return p;
}

} // namespace

bool Headers::namesEqual(const char *a, const char *b, int32_t length) {
  // Setting bit 0x20 folds ASCII letters, so 'H' (0x48) equals 'h' (0x68), while digits and '-'
  // already carry the bit. Both texts must have at least length bytes, since no terminator is
  // looked for.
  for (int32_t i = 0; i < length; ++i)
    if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
  return true;
}

Atom Atom::fromString(const char *text, int32_t length) {
  if (!text) return Atom(kNone);
  if (length < 0) length = static_cast<int32_t>(std::strlen(text));
  return Atom(atomOfText(text, length));
}

const char *Atom::toString() const {
  if (value < 0 || value > kXForwardedFor) return nullptr;
  return kAtomNames[value];
}

Headers::Headers(Headers &&other) noexcept
    : flags_(other.flags_), extraWord(other.extraWord), count_(other.count_), step_(other.step_),
      capacity_(other.capacity_), entries_(other.entries_), bytes_(other.bytes_) {
  // The source must let go of the array, or both destructors would free it.
  other.count_ = 0;
  other.capacity_ = 0;
  other.entries_ = nullptr;
  other.bytes_ = 0;
}

Headers::~Headers() {
  clear();
  std::free(entries_);
}

void Headers::freeEntry(Entry &e) {
  // External strings belong to the caller, so neither pointer may be freed here.
  if (flags_ & kExternalStrings) return;
  if (!isAtomWord(e.key)) std::free(reinterpret_cast<char *>(e.key));
  std::free(const_cast<char *>(e.value));
  e.key = 0;
  e.value = nullptr;
}

void Headers::clear() {
  // Emptying the set also resets its error state. The array itself is kept for reuse, and the
  // destructor releases it.
  flags_ &= ~kError;
  for (int32_t i = 0; i < count_; ++i) freeEntry(entries_[i]);
  count_ = 0;
  bytes_ = 0;
}

bool Headers::reserve(int32_t needed) {
  if (needed <= capacity_) return true;
  // The first allocation is exact and later ones double: with room for 3, asking for 4 gives 6.
  int32_t cap = capacity_ == 0 ? needed : capacity_;
  while (cap < needed) cap *= 2;
  auto *grown = static_cast<Entry *>(std::realloc(entries_, sizeof(Entry) * static_cast<size_t>(cap)));
  // A failed realloc leaves the old block valid, so entries_ and capacity_ stay untouched and the
  // set remains usable.
  if (!grown) return false;
  entries_ = grown;
  capacity_ = cap;
  return true;
}

void Headers::copy(const Headers &other, pmbool ownCopies) {
  if (&other == this) return;
  // Clearing must come before the flags change, because freeEntry() needs the old ownership flag
  // to treat the old entries correctly.
  clear();
  flags_ = other.flags_;
  if (ownCopies) flags_ &= ~kExternalStrings;
  extraWord = other.extraWord;
  if (!reserve(other.count_)) {
    markError();
    return;
  }
  // Pointers are shared just when the source is external and no own copies were asked for; the
  // caller's strings must then outlive both sets. Otherwise the text is duplicated, since two
  // owning sets would free the same pointers.
  const bool share = !ownCopies && (other.flags_ & kExternalStrings);
  for (int32_t i = 0; i < other.count_; ++i) {
    Entry e = other.entries_[i];
    if (!share) {
      if (!isAtomWord(e.key)) {
        const char *k = reinterpret_cast<const char *>(e.key);
        e.key = reinterpret_cast<uintptr_t>(copyText(k, static_cast<int32_t>(std::strlen(k))));
      }
      if (e.value) e.value = copyText(e.value, static_cast<int32_t>(std::strlen(e.value)));
    }
    entries_[count_++] = e;
  }
  bytes_ = other.bytes_;
}

// The old entries are released under the old flags first. The swap then hands the emptied array to
// the other set, which frees it later.
void Headers::moveAssign(Headers &other) {
  if (&other == this) return;
  clear();
  flags_ = other.flags_;
  extraWord = other.extraWord;
  std::swap(count_, other.count_);
  std::swap(capacity_, other.capacity_);
  std::swap(entries_, other.entries_);
  std::swap(bytes_, other.bytes_);
}

// Validates a key and reports it as an atom, a text length, or both. An atom word needs length 0
// or -2; text takes a positive length, or -1 or -2 to be measured. So -2 fits either kind, while
// -1 insists on text. A null key and empty text are refused.
bool Headers::checkKey(const char *key, int32_t keyLength, int32_t &atom, int32_t &textLength) const {
  atom = -1;
  textLength = 0;
  if (!key) return false;
  const uintptr_t word = reinterpret_cast<uintptr_t>(key);
  if (isAtomWord(word)) {
    if (keyLength != 0 && keyLength != -2) return false;
    atom = static_cast<int32_t>(word);
    return true;
  }
  if (keyLength == -1 || keyLength == -2) {
    // Scanning stops one byte past the limit, enough to tell that the text is too long without
    // walking all of it.
    const size_t n = strnlen(key, static_cast<size_t>(kMaxBytes) + 1);
    if (n > static_cast<size_t>(kMaxBytes)) return false;
    keyLength = static_cast<int32_t>(n);
  }
  if (keyLength <= 0) return false;
  textLength = keyLength;
  static constexpr bool kAtomLengths[16] = {false, false, false, false, true, false, false, false,
                                            true,  false, true,  false, true, false, true,  true};
  // Text naming a known header becomes its atom, so "host" and the Host atom reach the same entry.
  // The length table spares other names the lookup.
  if (keyLength < 16 && kAtomLengths[keyLength]) atom = atomOfText(key, keyLength);
  return true;
}

// Returns the first match or -1. A query with an atom compares against atom entries alone, because
// internalSet() stores known names as atoms and never as text.
int Headers::findIndex(int32_t atom, const char *key, int32_t textLength) const {
  for (int32_t i = 0; i < count_; ++i) {
    const uintptr_t k = entries_[i].key;
    if (isAtomWord(k)) {
      if (atom >= 0 && static_cast<int32_t>(k) == atom) return i;
      continue;
    }
    if (atom >= 0 && textLength == 0) continue; // an atom query skips text keys
    if (atom >= 0) continue;
    const char *name = reinterpret_cast<const char *>(k);
    if (static_cast<int32_t>(std::strlen(name)) == textLength && namesEqual(name, key, textLength)) return i;
  }
  return -1;
}

Headers::const_iterator Headers::enumerate() const {
  const_iterator it;
  it.set = this;
  it.position = count_ > 0 ? 0 : -1;
  it.load();
  return it;
}

Headers::const_iterator Headers::find(const char *key, int32_t keyLength) const {
  const_iterator it;
  it.set = this;
  int32_t atom, textLength;
  if (!checkKey(key, keyLength, atom, textLength)) {
    markError();
    return it;
  }
  // A name that isn't present is no error: position becomes -1 and load() yields an ended
  // iterator.
  it.position = findIndex(atom, key, textLength);
  it.load();
  return it;
}

void Headers::remove(const char *key, int32_t keyLength) {
  int32_t atom, textLength;
  if (!checkKey(key, keyLength, atom, textLength)) {
    markError();
    return;
  }
  const int i = findIndex(atom, key, textLength);
  if (i < 0) return;
  Entry &e = entries_[i];
  // The lengths must be taken before freeEntry() releases the strings. Atom keys were never
  // counted.
  if (!isAtomWord(e.key)) bytes_ -= static_cast<int64_t>(std::strlen(reinterpret_cast<const char *>(e.key)));
  if (e.value) bytes_ -= static_cast<int64_t>(std::strlen(e.value));
  freeEntry(e);
  // The last entry fills the gap, so order is not kept: removing A from A, B, C leaves C, B. With
  // duplicates, just the first match goes.
  entries_[i] = entries_[count_ - 1];
  --count_;
}

// Adds or replaces one header. The index stays -1 unless the whole call succeeds, which is what
// set() and setAndInspect() rely on.
bool Headers::internalSet(const char *key, int32_t keyLength, const char *value, int32_t valueLength,
                          pmbool replace, int *index) {
  if (index) *index = -1;
  int32_t atom, textLength;
  if (!checkKey(key, keyLength, atom, textLength)) {
    markError();
    return false;
  }
  if (value && valueLength < -1) {
    markError();
    return false;
  }
  if (!value && valueLength != 0 && valueLength != -1) {
    markError();
    return false;
  }
  if (value && valueLength == -1) {
    const size_t n = strnlen(value, static_cast<size_t>(kMaxBytes) + 1);
    if (n > static_cast<size_t>(kMaxBytes)) {
      markError();
      return false;
    }
    valueLength = static_cast<int32_t>(n);
  }
  if (!value) valueLength = 0;
  const bool external = (flags_ & kExternalStrings) != 0;

  int i = replace ? findIndex(atom, key, textLength) : -1;
  const int64_t added = (i < 0 && atom < 0 ? textLength : 0) + valueLength;
  // Limits are checked before anything changes, so a refusal here leaves an existing entry as it
  // was.
  if ((i < 0 && count_ >= kMaxEntries) || bytes_ + added > kMaxBytes) {
    markError();
    return false;
  }
  if (i >= 0) {
    if (!external) {
      Entry &e = entries_[i];
      if (e.value) bytes_ -= static_cast<int64_t>(std::strlen(e.value));
      std::free(const_cast<char *>(e.value));
      e.value = nullptr;
    }
  } else {
    if (!reserve(count_ + 1)) {
      markError();
      return false;
    }
    Entry e{0, nullptr};
    if (atom >= 0) {
      e.key = static_cast<uintptr_t>(atom);
    } else if (external) {
      e.key = reinterpret_cast<uintptr_t>(key);
    } else {
      char *k = copyText(key, textLength);
      if (!k) {
        markError();
        return false;
      }
      e.key = reinterpret_cast<uintptr_t>(k);
      bytes_ += textLength;
    }
    i = count_;
    entries_[count_++] = e;
  }
  // The value "abc" with its quotes has length 5 and is stored as abc with length 3. An empty pair
  // of quotes shrinks to length 0 and stores no value, and a lone quote character is kept as it
  // is.
  if ((flags_ & kUnquoteValues) && value && valueLength >= 1 && value[0] == '"') {
    if (valueLength >= 2 && value[valueLength - 1] == '"') {
      ++value;
      valueLength -= 2;
    } else if (valueLength >= 2) {
      return false; // an unclosed quote: the entry stays without a value
    }
  }
  if (valueLength > 0) {
    if (external) {
      entries_[i].value = value;
    } else {
      char *v = copyText(value, valueLength);
      if (!v) {
        markError();
        return false;
      }
      std::free(const_cast<char *>(entries_[i].value));
      entries_[i].value = v;
      bytes_ += valueLength;
    }
  }
  if (index) *index = i;
  return true;
}

Headers::const_iterator Headers::setAndInspect(const char *key, int32_t keyLength, const char *value,
                                               int32_t valueLength, pmbool replace) {
  int index = -1;
  internalSet(key, keyLength, value, valueLength, replace, &index);
  const_iterator it;
  it.set = this;
  it.position = index;
  it.load();
  return it;
}

bool Headers::set(const char *key, int32_t keyLength, const char *value, int32_t valueLength, pmbool replace) {
  int index = -1;
  internalSet(key, keyLength, value, valueLength, replace, &index);
  return index >= 0;
}

void Headers::setUnquoteValuesIfNeeded() {
  if (flags_ & kUnquoteValues) return;
  // Unquoting shortens a value by its length, which works for copies. An external value is a bare
  // pointer, so its closing quote could not be cut off; hence the two modes exclude each other.
  if (flags_ & kExternalStrings) {
    markError();
    return;
  }
  flags_ |= kUnquoteValues;
}

void Headers::setUseExternalStrings() {
  if (flags_ & kExternalStrings) return;
  // Ownership is one flag for the whole set, so it may change only while the set is empty.
  // Otherwise copies already stored would never be freed.
  if ((flags_ & kUnquoteValues) || count_ > 0) {
    markError();
    return;
  }
  flags_ |= kExternalStrings;
}

// --- const_iterator ---

void Headers::const_iterator::load() {
  if (!set || position < 0 || position >= set->count_) {
    position = -1;
    atom = -1;
    keyWord = 0;
    value = nullptr;
    return;
  }
  const Entry &e = set->entries_[position];
  // The iterator caches the entry's pointers, so after its header is replaced or removed they may
  // refer to freed text.
  keyWord = e.key;
  atom = isAtomWord(e.key) ? static_cast<int32_t>(e.key) : -1;
  // A header stored without a value reads as an empty string, which keeps nullptr as the mark of
  // an ended iterator.
  value = e.value ? e.value : "";
}

void Headers::const_iterator::next() {
  if (position < 0) return;
  ++position;
  load();
}

const char *Headers::const_iterator::keyName() const {
  if (position < 0) return nullptr;
  if (isAtomWord(keyWord)) return Atom(static_cast<int32_t>(keyWord)).toString();
  return reinterpret_cast<const char *>(keyWord);
}

pmbool Headers::const_iterator::keyMatches(const char *key, int32_t keyLength) const {
  if (position < 0 || !key) return false;
  const uintptr_t q = reinterpret_cast<uintptr_t>(key);
  if (isAtomWord(keyWord)) {
    if (isAtomWord(q)) return static_cast<int32_t>(q) == atom;
    // An unlisted name gives a value that cannot equal the atom held here, which is never negative
    // at this point.
    return Atom::fromString(key, keyLength).value == atom;
  }
  if (isAtomWord(q)) return false;
  const char *name = reinterpret_cast<const char *>(keyWord);
  const int32_t n = keyLength < 0 ? static_cast<int32_t>(std::strlen(key)) : keyLength;
  return static_cast<int32_t>(std::strlen(name)) == n && Headers::namesEqual(name, key, n);
}

pmbool Headers::const_iterator::valueAsInt(int &out) const {
  if (!value || !*value) return false;
  return ZnUtils::parseInt(out, value);
}

} // namespace Pellam::Networking
