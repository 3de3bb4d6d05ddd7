#pragma once
// Procedural clouds in front of the sky: a cumulus layer between two
// spheres about the planet, the cirrus sheet above it and the contrails,
// lit through the clouds data's atmosphere tables. `computeColor` gives the
// colour seen along a view ray through them; `getCloudsTransparency` the
// cumulus layer's transparency along a ray, for shadows.

#include <memory>

#include "NorixLib/geometry/Color.h"
#include "NorixLib/utility/Curve.h"
#include "Tintwork/Export.h"
#include "Tintwork/IShadeContext.h"
#include "Tintwork/SkyMap/Clouds/CloudsDensity.h"

namespace Norix {

class TINTWORK_API Clouds {
public:
    using Parameters = CloudsParameters;
    using Quality = CloudsQuality;
    using Ray = IShadeContext::Ray;

    Clouds();
    ~Clouds();
    Clouds(const Clouds&) = delete;
    Clouds& operator=(const Clouds&) = delete;

    /// Sets the sun, the frame (up turned into the frame's y) and the
    /// parameters; the first call makes the state and reaches the process's
    /// clouds data. Not while another thread evaluates this object.
    void init(const Dir& sunDir, const Dir& up, const Parameters& parameters);
    /// As `init`, on the given data (which must outlive this object).
    void init(const Dir& sunDir, const Dir& up, const Parameters& parameters, const CloudsData& data);

    /// The colour seen along the ray (origin in metres from a point on the
    /// ground, unit direction) through the clouds in front of background;
    /// random is a pair of uniform numbers in [0, 1) for jitter.
    Rgb computeColor(const Ray& ray, const Vector2& random, Quality quality, float multiplier,
                     const Rgb& background) const;
    /// The cumulus layer's transparency along the ray, jitter in [0, 1).
    float getCloudsTransparency(const Ray& ray, float jitter) const;

    /// The state that init set up (null before the first init).
    const CloudsState* state() const { return m_state.get(); }

private:
    std::unique_ptr<CloudsState> m_state;
};

/// The rotation that turns up into (0, 1, 0) along the shortest arc, as its
/// three rows; up equal to (0, −1, 0) gives the half-turn about x.
TINTWORK_API void cloudsFrameRows(const Dir& up, Float4 rows[3]);

} // namespace Norix
