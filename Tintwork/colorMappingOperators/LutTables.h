#pragma once
// Sampled colour tables: one curve per channel (Lut1D), a colour cube
// (Lut3D), and tables built to undo them (InverseLut1D, InverseLut3D). An
// inverse is evaluated exactly like the forward table of its kind. Tables
// of size 0 or 1 cannot be interpolated; their owners never evaluate them.

#include <cstdint>

#include "NorixLib/base/Array.h"
#include "NorixLib/base/Object.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/geometry/Color.h"
#include "Tintwork/Export.h"

namespace Norix {

class TINTWORK_API LutBase : public Polymorphic {
public:
    LutBase() = default;
    /// `count` samples (contents undefined until filled), domain 0 to 1.
    LutBase(int32_t count, int32_t size);

    Array<Rgb> samples;
    float domainMin = 0.0f;
    float domainMax = 1.0f;
    int32_t size = 0; ///< samples along one axis
};

class TINTWORK_API Lut1D : public LutBase {
public:
    using LutBase::LutBase;
    /// Sample i holds the three curves' outputs at domainMin + (domainMax - domainMin) i / (N - 1).
    Rgb map(const Rgb& v) const;
    /// Rebuilds the samples as map(x^p)^q at x = i / (N - 1); either exponent may be absent.
    void resample(Optional<float> inputExponent, Optional<float> outputExponent);
};

class TINTWORK_API Lut3D : public LutBase {
public:
    using LutBase::LutBase;
    /// Sample (r, g, b) at r + N g + N^2 b; tetrahedral interpolation.
    Rgb map(const Rgb& v) const;
    void resample(Optional<float> inputExponent, Optional<float> outputExponent);
};

class TINTWORK_API InverseLut1D : public Lut1D {
public:
    InverseLut1D() = default;
    /// Bisects each entry between the table's domain ends; `parallel` spreads
    /// the entries over the default scheduler and waits.
    InverseLut1D(const Lut1D& table, bool parallel);
};

class TINTWORK_API InverseLut3D : public Lut3D {
public:
    InverseLut3D() = default;
    /// Each grid point blends the input positions of the (at most 16) forward
    /// outputs nearest to it within 2 / N, else takes the nearest one's.
    InverseLut3D(const Lut3D& table, bool parallel);
};

} // namespace Norix
