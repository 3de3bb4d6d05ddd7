/*
 * Defines one constant table of parameter rows and exposes it as a single span. Each row is built
 * by a helper for its value type and carries a name, a default, a description and a hint string.
 * The array stays private to this unit, so other code reaches the rows through the exported span
 * alone.
 */
#include "uvw/UvwTransformBlock.h"

#include "zuno/PluginCategory.h"

namespace StubDesc::Uvw {

using namespace StubDesc::Rows;

namespace {
// The defaults leave coordinates as they are: identity transforms, wrapping and cropping at 0,
// coverage and derivative scale at 1. Enum hints pair the stored integer with its label, so wrap_u
// = 2 shows as "Mirror Tile".
constexpr ParamRow kUvwTransformRows[] = {
    Transform("uvw_transform", 0, kIdentityTransform, kOne,
        "Initial transformation on the uvw coordinates, before mirror, crop etc",
        "gpuSupport=(full)"),
    TextureTransform("uvw_transform_tex", kIdentityTransform, kOne, "A texture overriding uvw_transform",
        "gpuSupport=(full)"),
    Transform("tex_transform", 0, kIdentityTransform, kOne,
        "Final transformation on the resulting uvw coordinates, after mirror, crop etc",
        "gpuSupport=(full)"),
    Int("nsamples", 0, kOne, "Number of uvw transform samples for motion blur", "gpuSupport=(none)"),
    Int("wrap_u", 0, kOne, "0 - no wrapping, 1 - wrap, 2 - mirror tile",
        "enum=(0:None;1:Tile;2:Mirror Tile), gpuSupport=(full)"),
    Int("wrap_v", 0, kOne, "0 - no wrapping, 1 - wrap, 2 - mirror tile",
        "enum=(0:None;1:Tile;2:Mirror Tile), gpuSupport=(full)"),
    Int("wrap_w", 0, kOne, "0 - no wrapping, 1 - wrap, 2 - mirror tile",
        "enum=(0:None;1:Tile;2:Mirror Tile), gpuSupport=(full)"),
    Int("crop_u", 0, kOne, "1 to crop in the u-direction", "enum=(0:None;1:Crop), gpuSupport=(full)"),
    Int("crop_v", 0, kOne, "1 to crop in the v-direction", "enum=(0:None;1:Crop), gpuSupport=(full)"),
    Int("crop_w", 0, kOne, "1 to crop in the w-direction", "enum=(0:None;1:Crop), gpuSupport=(full)"),
    Vector("coverage", {1.0f, 1.0f, 1.0f}, kOne, "Coverage", "gpuSupport=(full)"),
    OutputTextureVector("uvw_coords", "The uvw coordinates for the specified channel at the current shading point",
        "gpuSupport=(full)"),
    Int("wrap_mode", 0, kOne, "Wrap mode (0 - wrap on 0.5 boundary; 1 - wrap on integer boundary",
        "enum=(0:On 0.5 boundary; 1:On integer boundary), gpuSupport=(full)"),
    Float("duvw_scale", 1.0f, kOne, "Additional scale factor for the texture derivatives", "gpuSupport=(full)"),
};
} // namespace
// constinit makes the build fail unless this is a constant initialiser, so tables in other units
// can read it during their own start-up.
constinit const RowSpan kUvwTransform = rowsOf(kUvwTransformRows);

} // namespace StubDesc::Uvw
