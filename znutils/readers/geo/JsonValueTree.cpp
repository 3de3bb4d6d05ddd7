/*
 * Reads a binary JSON stream by recursive descent. After parse has matched the five header bytes,
 * parseValue takes one token with its payload and calls itself for array elements, map keys and
 * map values. Bytes come in through readBytes, which records running out of data in failure_; the
 * recursion then unwinds with null results and parse empties the tree. keys_ is shared by all
 * levels of one parse, so a string defined inside one value can be referred to from a later one.
 */
#include "znutils/readers/geo/JsonValueTree.h"

#include <algorithm>
#include <cstring>

#include "znutils/core/ByteOrder.h"
#include "znutils/core/PStream.h"

namespace ZnUtils {

void JsonValueTree::freeValueBlocks() {
  blocks_.clear();
  used_.clear();
}

void JsonValueTree::clear() {
  freeValueBlocks();
  keys_.clear();
  source_ = nullptr;
  root_ = nullptr;
}

// Repeats Read until n bytes have arrived, since one call may deliver fewer and takes only a
// 32-bit count. A call that yields nothing counts as truncation, which also ends the loop.
bool JsonValueTree::readBytes(void *data, uint64_t n) {
  uint8_t *out = static_cast<uint8_t *>(data);
  while (n > 0) {
    const int32_t chunk = static_cast<int32_t>(std::min<uint64_t>(n, 1u << 30));
    int32_t got = 0;
    source_->Read(out, chunk, &got);
    if (got <= 0) {
      fail(Failure::Truncated);
      return false;
    }
    out += got;
    n -= static_cast<uint64_t>(got);
  }
  return true;
}

bool JsonValueTree::haveBytes(uint64_t n) {
  const int64_t left = sourceSize_ - source_->getPosition();
  // A position past the size makes left negative, so that is tested before the cast would turn it
  // into a huge unsigned number.
  if (left < 0 || n > static_cast<uint64_t>(left)) {
    fail(Failure::Truncated);
    return false;
  }
  return true;
}

// A first byte up to 0xF0 is the length itself; 0xF2, 0xF4 and 0xF8 announce 2, 4 or 8
// little-endian bytes. F2 2C 01 gives 300. A failed read also returns 0, and only failure_ tells
// it from a real zero.
uint64_t JsonValueTree::readLength() {
  uint8_t b = 0;
  if (!readByte(b))
    return 0;
  int width = 0;
  if (b <= 0xF0)
    return b;
  if (b == 0xF2)
    width = 2;
  else if (b == 0xF4)
    width = 4;
  else if (b == 0xF8)
    width = 8;
  else
    return 0;
  uint8_t raw[8] = {};
  if (!readBytes(raw, static_cast<uint64_t>(width)))
    return 0;
  return width == 2 ? loadLE<uint16_t>(raw) : width == 4 ? loadLE<uint32_t>(raw) : loadLE<uint64_t>(raw);
}

JsonValue *JsonValueTree::takeNode() {
  if (blocks_.empty() || used_.back() == kBlockSize) {
    blocks_.push_back(std::make_unique<JsonValue[]>(kBlockSize));
    used_.push_back(0);
  }
  // Growing blocks_ moves only the owning pointers, not the node arrays, so nodes handed out
  // earlier keep their addresses.
  return &blocks_.back()[used_.back()++];
}

bool JsonValueTree::parse(PStream *stream) {
  clear();
  // clear leaves failure_ alone, and a reason left from an earlier parse would make parseValue
  // return at once.
  failure_ = Failure::None;
  source_ = stream;
  sourceSize_ = stream ? stream->getSize() : 0;
  uint8_t magic[5] = {};
  bool ok = stream && readByte(magic[0]) && magic[0] == 0x7F && readBytes(magic + 1, 4) &&
            std::memcmp(magic + 1, "NSJb", 4) == 0;
  if (!ok) {
    clear();
    failure_ = Failure::BadHeader;
    return false;
  }
  const JsonValue *r = parseValue(0, 0);
  if (failed()) {
    const Failure f = failure_;
    clear();
    failure_ = f;
    return false;
  }
  root_ = r;
  return true;
}

// Token 0 means that the caller has not read the token yet. A null result without a recorded
// failure stands for a token outside the table.
JsonValue *JsonValueTree::parseValue(uint8_t token, int depth) {
  if (failed())
    return nullptr;
  if (depth > kMaxDepth) {
    fail(Failure::TooDeep);
    return nullptr;
  }
  JsonValue *node = takeNode();
  if (token == 0 && !readByte(token))
    return nullptr;
  // These tokens define (0x2B) or drop (0x2D) a numbered string and are no values themselves, so
  // reading goes on until a value's token turns up.
  while (token == 0x2B || token == 0x2D) {
    const uint32_t id = static_cast<uint32_t>(readLength());
    if (token == 0x2B) {
      const uint64_t n = readLength();
      if (!haveBytes(n))
        return nullptr;
      CharString text;
      if (n >= 1) {
        std::vector<char> buf(n);
        if (!readBytes(buf.data(), n))
          return nullptr;
        text.assign(buf.data(), static_cast<int64_t>(n));
      }
      keys_.push_back({id, std::move(text)});
    } else {
      auto it = std::find_if(keys_.begin(), keys_.end(), [id](const KeyEntry &k) { return k.id == id; });
      if (it != keys_.end())
        keys_.erase(it);
    }
    if (!readByte(token))
      return nullptr;
  }
  switch (token) {
  case 0x26: {
    const uint32_t id = static_cast<uint32_t>(readLength());
    node->kind = 0x27;
    auto it = std::find_if(keys_.begin(), keys_.end(), [id](const KeyEntry &k) { return k.id == id; });
    const char *text = it != keys_.end() && it->text.ptr() ? it->text.ptr() : "";
    const size_t n = std::strlen(text);
    // The text is copied into the node, so dropping the key later does not affect it. An unknown
    // id gives an empty string.
    node->bytes.assign(text, text + n + 1);
    return node;
  }
  case 0x40: {
    node->kind = 0x40;
    if (!readByte(node->uniformKind))
      return nullptr;
    uint64_t count = readLength();
    // Flags are packed 32 to a word, lowest bit first, and unpacked to one byte each. A count of
    // 40 takes (40 + 31) / 32 * 4 = 8 bytes, with 8 bits used from the second word.
    if (node->uniformKind == 0x10) {
      if (!haveBytes((count + 31) / 32 * 4))
        return nullptr;
      node->bytes.reserve(count);
      while (count > 0) {
        uint8_t w[4];
        if (!readBytes(w, 4))
          return nullptr;
        const uint32_t word = loadU32(w);
        const uint64_t m = std::min<uint64_t>(count, 32);
        for (uint64_t i = 0; i < m; ++i)
          node->bytes.push_back(static_cast<uint8_t>((word >> i) & 1u));
        count -= m;
      }
    } else {
      const uint64_t width = static_cast<uint64_t>(JsonValue::kindWidth(node->uniformKind));
      // Without this test the product could wrap to a small number and pass haveBytes.
      if (width && count > UINT64_MAX / width) {
        fail(Failure::Truncated);
        return nullptr;
      }
      const uint64_t n = width * count;
      if (!haveBytes(n))
        return nullptr;
      node->bytes.resize(n);
      if (n && !readBytes(node->bytes.data(), n))
        return nullptr;
    }
    return node;
  }
  case 0x27: {
    node->kind = 0x27;
    const uint64_t n = readLength();
    if (!haveBytes(n))
      return nullptr;
    node->bytes.resize(n + 1);
    if (n && !readBytes(node->bytes.data(), n))
      return nullptr;
    node->bytes[n] = 0;
    return node;
  }
  case 0x30:
  case 0x31:
    node->kind = 0x10;
    node->scalar[0] = token == 0x31 ? 1 : 0;
    return node;
  case 0x5B: {
    node->kind = 0x5B;
    for (;;) {
      uint8_t c = 0;
      if (!readByte(c))
        return nullptr;
      if (c == 0x5D)
        break;
      // Zero bytes between elements are skipped here; passed on, one would make parseValue fetch
      // its own token and miss a closing 0x5D.
      if (c == 0)
        continue;
      JsonValue *child = parseValue(c, depth + 1);
      if (failed())
        return nullptr;
      if (child)
        node->elements.push_back(child);
    }
    return node;
  }
  case 0x7B: {
    node->kind = 0x7B;
    for (;;) {
      uint8_t c = 0;
      if (!readByte(c))
        return nullptr;
      if (c == 0x7D)
        break;
      const JsonValue *key = parseValue(c, depth + 1);
      const JsonValue *value = parseValue(0, depth + 1);
      if (failed())
        return nullptr;
      // A key of another kind than string gives an empty key text.
      node->members.push_back({CharString(key && key->isString() ? key->asCString() : nullptr), value});
    }
    return node;
  }
  default: {
    const int width = JsonValue::kindWidth(token);
    if (!width)
      return nullptr;
    node->kind = token;
    if (!readBytes(node->scalar, static_cast<uint64_t>(width)))
      return nullptr;
    return node;
  }
  }
}

} // namespace ZnUtils
