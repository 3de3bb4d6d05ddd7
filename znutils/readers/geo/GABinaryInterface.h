#pragma once
// Reader of JSON-structured geometry in its binary form (a .bgeo file that
// starts with 0x7F "NSJb"), read into a JsonValueTree.

#include "znutils/readers/geo/GASimpleBase.h"

namespace ZnUtils::BGA {

class GASimpleInterface : public GASimpleBase {
protected:
  ErrorCode readFile() override;
};

} // namespace ZnUtils::BGA
