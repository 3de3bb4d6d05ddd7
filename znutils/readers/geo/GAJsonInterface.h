#pragma once
// Reader of JSON-structured geometry in its ASCII form (a .geo file whose
// first non-blank character is '['), parsed whole with jsoncpp.

#include "znutils/readers/geo/GASimpleBase.h"

namespace ZnUtils::GA {

class GASimpleInterface : public GASimpleBase {
protected:
  ErrorCode readFile() override;
};

} // namespace ZnUtils::GA
