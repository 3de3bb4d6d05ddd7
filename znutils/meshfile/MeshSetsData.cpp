/*
 * Turns the names of UV, colour and shader sets into a flat byte form and back, and answers
 * lookups by name or index. MeshSetsData::save and load reach the names only through the virtual
 * accessors, so they work with whichever subclass holds them. DefaultMeshSetsData keeps UV and
 * colour names in vectors and shader names in a map by material id. Separate name-to-index maps
 * serve the searches, so code that adds names has those maps to think of as well. Colour set names
 * may also carry up to three sub-set names, which registerSubSets splits out. At the end is the
 * string ordering used for sorting names.
 */
#include "znutils/meshfile/MeshSetsData.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "znutils/core/ByteOrder.h"
#include "znutils/core/MiddleQuickSort.h"

namespace ZnUtils {

namespace {

bool isBlank(const char *name) { return !name || !*name; }

// A null name counts as length 0. The result is capped at 1024, so a name with no terminator in
// its first 1024 bytes is stored cut to that length.
uint32_t storedLength(const char *name) {
  if (!name)
    return 0;
  const void *z = std::memchr(name, 0, MeshSetsData::kMaxNameLength);
  return z ? static_cast<uint32_t>(static_cast<const char *>(z) - name)
           : MeshSetsData::kMaxNameLength;
}

} // namespace

// ---- channel content ----

ErrorCode MeshSetsData::save(void *buffer, uint32_t *size) {
  // The fixed 16 bytes are four 32-bit words: UV count, colour count, the marker and the shader
  // count. Each name adds a 4-byte length and its characters without terminator. A single UV set
  // "uvmap1" and nothing else gives 16 + 4 + 6 = 26.
  uint64_t total = 16;
  int numUV = getNumSets(kSetUV), numColor = getNumSets(kSetColor), numShader = getNumSets(kSetShader);
  auto sizeOf = [&](int type, int n) {
    for (int i = 0; i < n; ++i)
      total += 4 + storedLength(getSetName(type, i));
  };
  sizeOf(kSetUV, numUV);
  sizeOf(kSetColor, numColor);
  sizeOf(kSetShader, numShader);
  if (!buffer) {
    if (size)
      *size = static_cast<uint32_t>(total);
    return {};
  }
  // The total is computed afresh on each call, so the names must not change between the call that
  // asks for the size and the one that writes.
  ByteWriter out(buffer, static_cast<size_t>(total));
  auto names = [&](int type, int n) {
    out.u32(static_cast<uint32_t>(n));
    for (int i = 0; i < n; ++i) {
      const char *name = getSetName(type, i);
      uint32_t len = storedLength(name);
      out.u32(len);
      out.bytes(name, len);
    }
  };
  names(kSetUV, numUV);
  names(kSetColor, numColor);
  // load reads this word after the colour names. Nonzero means a shader section follows; at 0 it
  // sets the shader count to 0 and reads no further.
  out.u32(1);
  names(kSetShader, numShader);
  if (size)
    *size = static_cast<uint32_t>(total);
  return {};
}

ErrorCode MeshSetsData::load(const void *data, uint64_t size) {
  ByteCursor in(data, static_cast<size_t>(size));
  auto section = [&](int type) -> bool {
    uint32_t n = in.u32();
    // Every name takes at least its 4-byte length.
    if (!in.ok() || uint64_t(n) * 4 > in.remaining())
      return false;
    // The count is set before the names because DefaultMeshSetsData::setSetName ignores UV and
    // colour indices beyond the current size.
    setNumSets(type, static_cast<int>(n));
    char name[kMaxNameLength];
    for (uint32_t k = 0; k < n; ++k) {
      uint32_t len = in.u32();
      const uint8_t *bytes = in.take(len);
      if (!bytes)
        return false;
      // At most 1023 bytes are kept so that the terminator fits in the buffer. The full stored
      // length is still taken from the input, which keeps the cursor in line with the next name.
      size_t keep = len < kMaxNameLength - 1 ? len : kMaxNameLength - 1;
      std::memcpy(name, bytes, keep);
      name[keep] = 0;
      setSetName(type, static_cast<int>(k), name);
    }
    return true;
  };
  // The sections have no tags, so their order here must match save. The && stops at the first
  // section that fails, since the cursor position means nothing after that.
  bool ok = section(kSetUV) && section(kSetColor);
  if (ok) {
    uint32_t marker = in.u32();
    ok = in.ok() && (marker == 0 ? (setNumSets(kSetShader, 0), true) : section(kSetShader));
  }
  if (!ok)
    return ErrorCode("ZnUtils::MeshSetsData::load", -1, "Sets data truncated (%llu bytes)",
                     static_cast<unsigned long long>(size));
  return {};
}

// ---- DefaultMeshSetsData ----

int DefaultMeshSetsData::getNumSets(int type) {
  switch (type) {
  case kSetUV: return static_cast<int>(uvNames_.size());
  case kSetColor: return static_cast<int>(colorNames_.size());
  case kSetShader: return static_cast<int>(shaderNames_.size());
  default: return 0;
  }
}

// Only the UV and colour vectors are resized. Shader names live in a map keyed by material id that
// grows as names are set, so for them the count is just returned.
int DefaultMeshSetsData::setNumSets(int type, int count) {
  if (type == kSetUV)
    uvNames_.resize(static_cast<size_t>(count));
  else if (type == kSetColor)
    colorNames_.resize(static_cast<size_t>(count));
  return count;
}

// The pointer belongs to the stored string, so do not keep it across a change to the sets. For
// shaders, index is the material id.
const char *DefaultMeshSetsData::getSetName(int type, int index) {
  const std::vector<CharString> *table =
      type == kSetUV ? &uvNames_ : type == kSetColor ? &colorNames_ : nullptr;
  if (table)
    return (index >= 0 && size_t(index) < table->size()) ? (*table)[index].c_str() : nullptr;
  if (type == kSetShader) {
    auto it = shaderNames_.find(index);
    return it == shaderNames_.end() ? nullptr : it->second.c_str();
  }
  return nullptr;
}

void DefaultMeshSetsData::setSetName(int type, int index, const char *name) {
  if (type == kSetUV || type == kSetColor) {
    auto &table = type == kSetUV ? uvNames_ : colorNames_;
    if (index < 0 || size_t(index) >= table.size())
      return;
    // When two sets share a name, the index map points to the one set last. A null name is filed
    // under the empty key, which getSetIndex never looks up because it rejects blank names.
    table[index] = name;
    (type == kSetUV ? uvIndex_ : colorIndex_)[name ? name : ""] = index;
    if (type == kSetColor)
      registerSubSets(name, index);
  } else if (type == kSetShader) {
    // try_emplace keeps an existing entry: the first name given to a material id stays until
    // clear.
    shaderNames_.try_emplace(index, CharString(name ? name : ""));
  }
}

int DefaultMeshSetsData::getSetIndex(int type, const char *name) {
  if (isBlank(name))
    return -1;
  if (type == kSetUV || type == kSetColor) {
    auto &index = type == kSetUV ? uvIndex_ : colorIndex_;
    auto it = index.find(name);
    return it == index.end() ? -1 : it->second;
  }
  // For a sub-set the result is the index of the colour set that contains it; the part number is
  // available only through getSetInfo.
  if (type == kSetColorSub) {
    auto it = subSetIndex_.find(name);
    return it == subSetIndex_.end() ? -1 : it->second.colorSet;
  }
  return -1;
}

int DefaultMeshSetsData::findSetByName(const char *name) {
  if (isBlank(name))
    return -1;
  // The order settles name clashes: a UV set hides a colour set of the same name, and both hide a
  // sub-set. Shader names are not searched.
  for (int type : {kSetUV, kSetColor, kSetColorSub})
    if (int i = getSetIndex(type, name); i != -1)
      return i;
  return -1;
}

int DefaultMeshSetsData::getSetInfo(int type, const char *name, SetInfo *result) {
  if (type == kSetColorSub) {
    if (isBlank(name))
      return 0;
    auto it = subSetIndex_.find(name);
    if (it == subSetIndex_.end())
      return 0;
    *result = {kSetColorSub, it->second.colorSet + static_cast<int32_t>(uvNames_.size()), it->second.part};
    return 1;
  }
  // Colour channels are numbered after the UV sets, so with 2 UV sets colour set 1 gets channel 3.
  // The offset uses the UV count at the time of the call, so a result goes stale when UV sets are
  // added. On failure *result is left untouched.
  int slot = getSetIndex(type, name);
  if (slot == -1)
    return 0;
  *result = {type, slot + (type == kSetColor ? static_cast<int32_t>(uvNames_.size()) : 0), -1};
  return 1;
}

int DefaultMeshSetsData::findSetInfo(const char *name, SetInfo *result) {
  // There are three outcomes: -1 for a blank name, 0 for not found, 1 for found. Compare with 1,
  // since -1 also tests as true.
  if (isBlank(name))
    return -1;
  for (int type : {kSetUV, kSetColor, kSetColorSub})
    if (getSetInfo(type, name, result))
      return 1;
  return 0;
}

// Only text closed by a semicolon counts as a part, and at most three are taken. "r:one;g:two;"
// yields "one" as part 0 and "two" as part 1, while a name without a semicolon registers nothing.
void DefaultMeshSetsData::registerSubSets(const char *name, int colorSet) {
  if (!name)
    return;
  const char *start = name;
  for (int part = 0; part < 3; ++part) {
    const char *semi = std::strchr(start, ';');
    if (!semi)
      break;
    // The first two characters of each part are a prefix that is dropped.
    const char *text = start + 2 <= semi ? start + 2 : semi;
    std::string sub(text, static_cast<size_t>(semi - text));
    subSetNames_.emplace_back(sub.c_str());
    // The first colour set to register a sub-set name keeps it, unlike whole set names, where
    // setSetName lets the last one win.
    subSetIndex_.try_emplace(sub, SubSet{kSetColorSub, colorSet, part});
    start = semi + 1;
  }
}

// Adding a name twice gives back the first index instead of a second set. A null name matches an
// existing empty entry.
int DefaultMeshSetsData::addColorSetName(const char *name) {
  for (size_t i = 0; i < colorNames_.size(); ++i) {
    const CharString &s = colorNames_[i];
    if (name ? (s.ptr() && std::strcmp(s.ptr(), name) == 0) : s.empty())
      return static_cast<int>(i);
  }
  int index = static_cast<int>(colorNames_.size());
  colorNames_.emplace_back(name);
  colorIndex_[name ? name : ""] = index;
  registerSubSets(name, index);
  return index;
}

void DefaultMeshSetsData::createUVSetNames(int count) {
  char name[32];
  // Numbers start at 1 and the names are appended after existing ones: count 3 on an empty table
  // gives uvmap1, uvmap2 and uvmap3.
  for (int i = 1; i <= count; ++i) {
    std::snprintf(name, sizeof name, "uvmap%i", i);
    uvNames_.emplace_back(name);
  }
}

void DefaultMeshSetsData::setDefaultShaderName() { shaderNames_.try_emplace(0, CharString("default")); }

void DefaultMeshSetsData::setShaderNameFromId(int id) {
  char name[32];
  std::snprintf(name, sizeof name, "mtl%i", id + 1);
  shaderNames_.try_emplace(id, CharString(name));
}

void DefaultMeshSetsData::setShaderName(int id, const char *name) {
  shaderNames_.try_emplace(id, CharString(name));
}

std::vector<int32_t> DefaultMeshSetsData::getShaderIds() const {
  std::vector<int32_t> ids;
  for (const auto &entry : shaderNames_)
    ids.push_back(entry.first);
  // The hash map iterates in no particular order, so the sort is what makes the result ascending.
  std::sort(ids.begin(), ids.end());
  return ids;
}

void DefaultMeshSetsData::clear() { *this = DefaultMeshSetsData(); }

// ---- sorting ----

namespace {

bool lessThan(const CharString &a, const CharString &b) {
  const char *p = a.ptr(), *q = b.ptr();
  if (!p || !*p)
    return q && *q;
  if (!q || !*q)
    return false;
  for (;; ++p, ++q) {
    // Bytes are compared as signed, so 0xC3 counts as -61 and sorts before 'a'. The terminator
    // needs its own tests because 0 would otherwise come after such negative bytes, and a prefix
    // would no longer sort before the longer string.
    signed char x = static_cast<signed char>(*p), y = static_cast<signed char>(*q);
    if (x != y)
      return x == 0 || (y != 0 && x < y);
    if (x == 0)
      return false;
  }
}

} // namespace

void sortCharStrings(CharString *a, int first, int last) { middleQuickSort(a, first, last, lessThan); }

} // namespace ZnUtils
