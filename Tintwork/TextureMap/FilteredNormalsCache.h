#pragma once
// Slope moments of normal and bump maps: per source texture and options,
// two mip-mapped float RGB textures, the first moments (slope x, slope y, 0)
// and the second moments (x², y², x·y) of level 0's slopes, so that a
// filtered lookup at any footprint gives the mean slope and mean squared
// slope. A record is shared while someone holds it; the index holds it
// weakly and drops dead entries as it grows.

#include <cstdint>
#include <memory>

#include "NorixLib/base/SharedPtr.h"
#include "Tintwork/Export.h"
#include "Tintwork/TextureMap/ImageTexture.h"

namespace Norix::FilteredNormalsCache {

struct NormalsOptions {
    float gamma = 1.0f;    ///< gamma with which the source texels are decoded
    float strength = 1.0f; ///< bump: slope scale; normal: blend from flat to stored
    uint32_t flags = 0;    ///< 1 normal map (else bump), 2 swap x and y, 4 x = 1 - x, 8 y = 1 - y
    float exponent = 1.0f; ///< normal maps: every decoded component raised to it when not 1
};

inline constexpr uint32_t kNormalMap = 1, kSwapXY = 2, kFlipX = 4, kFlipY = 8;

/// Both textures are float RGB, colour space "raw", never out of core, with
/// the options' gamma as their stored gamma. Destroyed second moments first.
struct CacheRecord : Object {
    std::unique_ptr<ImageTexture> firstMoments;
    std::unique_ptr<ImageTexture> secondMoments;
};

/// Empty when the texture is not valid. Its out-of-core levels are read back first.
TINTWORK_API SharedPtr<CacheRecord> getOrCreate(const SharedPtr<ImageTexture>& texture, const NormalsOptions& options);
/// The moment textures of every live record.
TINTWORK_API int64_t getMemoryUsage();
/// The record key: the texture's address and the four options (a zero or
/// NaN float counts as +0).
TINTWORK_API uint64_t recordKey(const ImageTexture* texture, const NormalsOptions& options);

} // namespace Norix::FilteredNormalsCache
