#pragma once
// What the coded lists of one parse may decode to. Coded lists are decoded
// at evaluation, not while parsing, but each one's header tells how many
// bytes it yields, and decoding never yields more. A parse adds these up and
// fails when the sum passes its budget, so a small file cannot ask for
// gigabytes: max(kFloor, kPerCharacter × the characters the parse read), or
// a fixed number of MiB set in ZNSCENE_DECODE_BUDGET_MB.

#include <cstdint>
#include <optional>
#include <vector>

#include "znutils/core/CharString.h"

namespace ZnUtils {

class DecodeBudget {
public:
  static constexpr int64_t kFloor = int64_t{1} << 30;
  static constexpr int64_t kPerCharacter = 64;
  static constexpr const char *kVariable = "ZNSCENE_DECODE_BUDGET_MB";

  /// Where the budget ran out: the list's file, line and a message naming
  /// its property.
  struct Overrun {
    CharString fileName;
    int32_t line = 0;
    CharString text;
  };

  /// Records a coded list of the property that decodes to `bytes`.
  void charge(int64_t bytes, const CharString &property, const CharString &fileName, int32_t line);
  /// The first list past the budget of a parse that read this many
  /// characters; nothing when all fit.
  std::optional<Overrun> check(int64_t charactersRead) const;
  /// The budget of a parse that read this many characters.
  static int64_t budgetFor(int64_t charactersRead);

private:
  struct Charge {
    int64_t bytes;
    CharString property;
    CharString fileName;
    int32_t line;
  };
  std::vector<Charge> charges_;
  int64_t total_ = 0;
};

} // namespace ZnUtils
