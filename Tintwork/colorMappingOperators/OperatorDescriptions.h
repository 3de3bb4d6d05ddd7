#pragma once
// The user-facing texts of the operator types: the name shown for each
// operator's settings and its help text.

#include "NorixLib/string/String.h"
#include "Tintwork/Export.h"

namespace Norix {

/// The settings' UI name of an operator type ("Tone Curve"); empty for the
/// identity operator and unknown types.
TINTWORK_API String getOperatorUiName(StringView typeName);
/// The help text; empty where an operator has none.
TINTWORK_API String getOperatorDescription(StringView typeName);

} // namespace Norix
