#pragma once
// Reader of JSON-structured geometry in its binary form (a .bgeo file that
// starts with 0x7F "NSJb"), read into a JsonValueTree.

#include "znutils/readers/geo/GASimpleBase.h"

namespace ZnUtils::BGA {

class GASimpleInterface : public GASimpleBase {
public:
  /// Side-effect-free test of a file's first bytes: 0x7F and "NSJb" in either byte order.
  static bool sniff(const uint8_t *head, size_t size) noexcept;

protected:
  ErrorCode readFile() override;
};

} // namespace ZnUtils::BGA
