#pragma once
// Reading an image texture at a shading point: the texture coordinates and
// the outside test, the crop and placement windows, a single texel of the
// finest level or a filtered lookup between two mip levels, the three
// interpolations within a level, the wrap of texel indices, and the bump
// direction from finite differences of the texture's intensity.
//
// A sampler is built once per evaluator and then only read, by any number
// of rendering threads at once. Lookups allocate nothing and lock nothing,
// except when a level they need is out of core: then the texture's mutex is
// taken while the level is read back. Every float that becomes a texel index
// is clamped first (NaN to 0), so hostile coordinates, footprints and windows
// (a lower-left corner below 0 included) always land inside the level.

#include <cstdint>

#include "NorixLib/geometry/Vector3.h"
#include "NorixLib/utility/Curve.h"
#include "Tintwork/Export.h"
#include "Tintwork/IShadeContext.h"
#include "Tintwork/TextureMap/ImageTexture.h"
#include "Tintwork/UvMapperEvaluation.h"
#include "Tintwork/maps/MapEvaluator.h"

namespace Norix::TextureSampling {

/// Interpolation within one level; any other value samples as Nearest.
enum class Interpolation : int32_t { Bilinear = 0, Bicubic = 1, Nearest = 2 };
/// The window of "transformation_": a crop of the image, or a placement of
/// the whole image inside the window of uv space.
enum class Transformation : int32_t { Clip = 0, Placement = 1 };

/// What a lookup takes from its map besides the mapper.
struct Settings {
    bool transformationEnabled = false;
    Transformation transformationMode = Transformation::Clip;
    Vector2 lowerLeft{0.0f, 0.0f};
    Vector2 upperRight{1.0f, 1.0f};
    Interpolation interpolation = Interpolation::Bilinear;
    float bumpStrength = 1.0f;
    /// The gamma each texel is decoded with.
    float gamma = 1.0f;
};

/// A lookup's colour; `outside` when the point lies outside the image
/// (no-tiling wrap or placement window), the colour then transparent black.
struct Lookup {
    RgbAlpha color;
    bool outside = false;
};

/// The part of a level that uv [0, 1] covers.
struct Window {
    int32_t x0 = 0, y0 = 0, width = 1, height = 1;
    bool operator==(const Window&) const = default;
};

/// The uv of a point after wrapping and placement, and its footprint.
struct Coordinates {
    float u = 0.0f, v = 0.0f;
    float du = 0.0f, dv = 0.0f;
    bool outside = false;
};

/// The float as an index-safe integer: NaN gives 0, values beyond
/// +-2^30 are held there (so that index arithmetic cannot overflow).
TINTWORK_API int32_t toIndex(float value);
/// floor, then toIndex.
TINTWORK_API int32_t floorToIndex(float value);

/// The crop window of a level of the given size (the whole level unless
/// clip is on).
TINTWORK_API Window cropWindow(Pixel levelSize, bool clip, Vector2 lowerLeft, Vector2 upperRight);
/// Index `i` over `n` (>= 1) by the axis's wrap mode.
TINTWORK_API int32_t wrapIndex(int32_t i, int32_t n, UvWrapMode mode);

class TINTWORK_API Sampler {
public:
    /// Keeps a copy of both; `mapper` was prepared for this sampler.
    Sampler(const UvMapperEvaluation& mapper, const Settings& settings);

    const UvMapperEvaluation& mapper() const noexcept { return m_mapper; }
    const Settings& settings() const noexcept { return m_settings; }

    /// The point's uv and footprint (steps shared by the lookup and the bump).
    Coordinates coordinates(const IShadeContext& context) const;

    /// The colour at the point with interpolation `m`; unfiltered contexts
    /// read one texel of level 0. Alpha is held to at most 1.
    Lookup lookup(const ImageTexture& texture, const IShadeContext& context, Interpolation m) const;
    Lookup lookup(const ImageTexture& texture, const IShadeContext& context) const {
        return lookup(texture, context, m_settings.interpolation);
    }
    /// The bump direction at the point; zero outside, on an invalid texture
    /// and wherever the differences are not finite.
    Dir bump(const ImageTexture& texture, const IShadeContext& context) const;

    /// Level `level` (resident) sampled at (u, v) with `m`.
    RgbAlpha sampleLevel(const ImageTexture& texture, int32_t level, float u, float v, Interpolation m) const;
    /// The mip-mapped lookup for footprint `f` (steps of the level choice).
    RgbAlpha filtered(const ImageTexture& texture, float u, float v, float f, Interpolation m) const;

private:
    Window windowOf(const ImageTexture::MipMap& level) const;

    UvMapperEvaluation m_mapper;
    Settings m_settings;
};

/// Brings level `level` (and the coarser ones) into memory when it is out
/// of core: the count is read without a lock, then checked again under the
/// texture's mutex.
TINTWORK_API void makeResident(const ImageTexture& texture, int32_t level);

} // namespace Norix::TextureSampling
