#pragma once
// Binary JSON document read in one pass from a stream into a pool of
// JsonValue nodes (blocks of 10000). Lengths are checked against the bytes
// left in the stream before anything is allocated, nesting is bounded, and a
// truncated or over-deep document makes `parse` fail instead of looping.

#include <cstdint>
#include <memory>
#include <vector>

#include "znutils/core/CharString.h"
#include "znutils/readers/geo/JsonValue.h"

namespace ZnUtils {

class PStream;

class JsonValueTree {
public:
  enum class Failure { None, BadHeader, Truncated, TooDeep };

  static constexpr int kBlockSize = 10000;
  static constexpr int kMaxDepth = 256;

  JsonValueTree() = default;
  JsonValueTree(const JsonValueTree &) = delete;
  JsonValueTree &operator=(const JsonValueTree &) = delete;
  ~JsonValueTree() { clear(); }

  /// Empties the tree and reads header and root value from the stream's
  /// current position. False (tree empty) when the header does not match or
  /// the document is truncated or nested too deeply; `failure` tells which.
  bool parse(PStream *stream);
  /// Root after a successful parse; null otherwise (also for a root token
  /// outside the table).
  const JsonValue *root() const noexcept { return root_; }
  Failure failure() const noexcept { return failure_; }
  void clear();

  size_t blockCount() const noexcept { return blocks_.size(); }

private:
  struct KeyEntry {
    uint32_t id;
    CharString text;
  };

  JsonValue *parseValue(uint8_t token, int depth);
  uint64_t readLength();
  bool readBytes(void *data, uint64_t n);
  bool readByte(uint8_t &b) { return readBytes(&b, 1); }
  /// True when n bytes can still be read; records truncation otherwise.
  bool haveBytes(uint64_t n);
  JsonValue *takeNode();
  void freeValueBlocks();
  void fail(Failure f) {
    if (failure_ == Failure::None)
      failure_ = f;
  }
  bool failed() const noexcept { return failure_ != Failure::None; }

  std::vector<std::unique_ptr<JsonValue[]>> blocks_;
  std::vector<int> used_;
  std::vector<KeyEntry> keys_;
  PStream *source_ = nullptr;
  int64_t sourceSize_ = 0; ///< taken once per parse
  const JsonValue *root_ = nullptr;
  Failure failure_ = Failure::None;
};

} // namespace ZnUtils
