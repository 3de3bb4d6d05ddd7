#pragma once
// A sample interpolation together with the files of its two samples: the
// data object through which a numbered file sequence hands out the files
// that stand for a fractional position. Registered with the library's types
// at start-up ("Register data types").

#include "NorixLib/io/Path.h"
#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "NorixLib/utility/SampleInterpolation.h"

namespace Norix {

struct SampleInterpolationWithPaths : DataObjects::ObjectDeclaration<SampleInterpolationWithPaths> {
    DataObjects::PropertyDeclaration<SampleInterpolation> value{"value"};
    DataObjects::PropertyDeclaration<Io::Path> firstSamplePath{"firstSamplePath"};
    DataObjects::PropertyDeclaration<Io::Path> secondSamplePath{"secondSamplePath"};
};

} // namespace Norix
