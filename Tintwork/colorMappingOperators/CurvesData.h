#pragma once
// A prepared set of four colour curves (master, red, green, blue) with an
// inverted table for unmapping.

#include "NorixLib/base/Optional.h"
#include "NorixLib/geometry/Color.h"
#include "NorixLib/utility/Curve.h"
#include "Tintwork/Export.h"
#include "Tintwork/colorMappingOperators/LutTables.h"

namespace Norix {

class TINTWORK_API CurvesData {
public:
    enum class InitializeFlag : int32_t { single_threaded = 0, parallel = 1 };

    /// Takes the curves over; when enabled, builds the inverse table.
    void initialize(bool enabled, Curves curves, float gamma, InitializeFlag flag);
    Rgb map(const Rgb& colour) const;
    Rgb unmap(const Rgb& colour) const;
    /// Four default curves again; the rest stays.
    void reset() { curves = Curves(4); }

    Curves curves = Curves(4);
    Optional<InverseLut1D> inverse;
    bool enabled = false;
    float gamma = __builtin_nanf("");
};

} // namespace Norix
