#pragma once
// Reader of JSON-structured geometry in its ASCII form (a .geo file whose
// first non-blank character is '['), parsed whole with jsoncpp.

#include "znutils/readers/geo/GASimpleBase.h"

namespace ZnUtils::GA {

class GASimpleInterface : public GASimpleBase {
public:
  /// Side-effect-free test of a file's first bytes: '[' as the first non-blank character.
  static bool sniff(const uint8_t *head, size_t size) noexcept;

protected:
  ErrorCode readFile() override;
};

} // namespace ZnUtils::GA
