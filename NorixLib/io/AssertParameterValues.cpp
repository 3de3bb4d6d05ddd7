// The assertion report (common/Assert) reads its parameter values from a
// text serializer, which lives in this layer.
#include "NorixLib/common/Assert.h"
#include "NorixLib/io/SimpleTextSerialization.h"

namespace Norix::Detail {

String assertParameterValuesText(const SimpleTextSerializer& values) { return values.getResult(); }

} // namespace Norix::Detail
