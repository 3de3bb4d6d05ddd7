#pragma once
// The bitmap texture map: an image from a data source, decoded, converted
// into the shading space and mip-mapped once by the image texture cache,
// looked up through a UV mapper (TextureSampling.h) with a choice of
// interpolation, a crop or placement window, a gamma applied to every texel
// read, and a choice of the channels that make colour, alpha and mono.
//
// A texture that fails to load keeps its error text; lookups of it read
// transparent black (the output options still apply) and getTextureInfo
// reports the error. The evaluator takes its own reference to the texture;
// the map holds none.

#include <atomic>
#include <cstdint>

#include "NorixLib/base/Expected.h"
#include "NorixLib/geometry/Pixel.h"
#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "NorixLib/model/io/DataSource.h"
#include "NorixLib/string/String.h"
#include "NorixLib/thread/Mutex.h"
#include "Tintwork/Export.h"
#include "Tintwork/IMap.h"
#include "Tintwork/TextureMap/FilteredNormalsCache.h"
#include "Tintwork/TextureMap/TextureSampling.h"
#include "Tintwork/UvMapper.h"
#include "Tintwork/colorManagement/ColorSpace.h"

namespace Norix {

class TINTWORK_API TextureMap : public IMap {
public:
    using InterpolationMode = TextureSampling::Interpolation;
    using Transformation = TextureSampling::Transformation;
    enum class MonoOutput : int32_t { RgbIntensity = 0, Alpha = 1 };
    enum class RgbOutput : int32_t { Rgb = 0, Alpha = 1 };
    enum class AlphaSource : int32_t { ImageAlpha = 0, RgbIntensity = 1, None = 2 };

    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<EntityHolder<IDataSource>> imageSource{"imageSource"};
        DataObjects::PropertyDeclaration<EntityHolder<UvMapper>> uvMapper{"uvMapper"};
        DataObjects::PropertyDeclaration<bool> transformationEnabled{"transformation_enabled", false};
        DataObjects::PropertyDeclaration<Transformation> transformationMode{"transformation_mode",
                                                                            Transformation::Clip};
        DataObjects::PropertyDeclaration<Vector2> lowerLeft{"transformation_lowerLeft", Vector2{0.0f, 0.0f}};
        DataObjects::PropertyDeclaration<Vector2> upperRight{"transformation_upperRight", Vector2{1.0f, 1.0f}};
        DataObjects::PropertyDeclaration<InterpolationMode> interpolation{"interpolation",
                                                                          InterpolationMode::Bilinear};
        DataObjects::PropertyDeclaration<float> bumpStrength{"bumpStrength", 1.0f};
        DataObjects::PropertyDeclaration<bool> customGamma{"customGamma", false};
        DataObjects::PropertyDeclaration<float> gamma{"gamma", 2.2f, 0.0f, kInfinity};
        DataObjects::PropertyDeclaration<ColorSpaceId> colorSpace{"colorSpace", ColorSpaceId(String(u"srgb"))};
        DataObjects::PropertyDeclaration<MonoOutput> monoOutput{"monoOutput", MonoOutput::RgbIntensity};
        DataObjects::PropertyDeclaration<RgbOutput> rgbOutput{"rgbOutput", RgbOutput::Rgb};
        DataObjects::PropertyDeclaration<AlphaSource> alphaSource{"alphaSource", AlphaSource::ImageAlpha};

    private:
        static constexpr float kInfinity = __builtin_huge_valf();
    };

    /// What getTextureInfo reports of a loaded image.
    struct TextureInfo {
        Pixel resolution; ///< the finest level's size
        String path;      ///< the file of a file source; empty for other sources
        float gamma = 1.0f; ///< the evaluator's effective gamma
    };

    class Evaluator;

    static EntityHolder<TextureMap> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

    /// Builds (or takes) the map's evaluator, which loads the texture.
    Expected<TextureInfo, String> getTextureInfo() const;
    /// A new evaluator whose slope moments use these options (their gamma
    /// replaced by the effective gamma); not kept by the map.
    SharedPtr<const IMapEvaluator>
    getNormalFilteringEvaluator(const FilteredNormalsCache::NormalsOptions& options) const;

private:
    OptimizedResult getEvaluatorImpl() const override;
    SharedPtr<Evaluator> makeEvaluator(const Optional<FilteredNormalsCache::NormalsOptions>& options) const;
};

/// Read-only after construction, except the slope-moment textures, made on
/// the first request under their own lock.
class TINTWORK_API TextureMap::Evaluator final : public IMapEvaluator {
public:
    struct Outputs {
        MonoOutput mono = MonoOutput::RgbIntensity;
        RgbOutput rgb = RgbOutput::Rgb;
        AlphaSource alpha = AlphaSource::ImageAlpha;
    };

    /// REQUIRES: `outputs.alpha` is one of its items.
    Evaluator(SharedPtr<ImageTexture> texture, TextureSampling::Sampler sampler, Outputs outputs,
              FilteredNormalsCache::NormalsOptions normalsOptions);

    RgbAlpha evalColor(const IShadeContext& context, MapCache* cache) const override;
    MonoAlpha evalMono(const IShadeContext& context, MapCache* cache) const override;
    Dir evalBump(const IShadeContext& context, MapCache* cache) const override;
    NormalFilteringData evalSlopeMoments(const IShadeContext& context, MapCache* cache) const override;

    const SharedPtr<ImageTexture>& texture() const noexcept { return m_texture; }
    const TextureSampling::Sampler& sampler() const noexcept { return m_sampler; }
    float gamma() const noexcept { return m_sampler.settings().gamma; }
    const FilteredNormalsCache::NormalsOptions& normalsOptions() const noexcept { return m_normalsOptions; }

private:
    const FilteredNormalsCache::CacheRecord* normalsRecord() const;

    SharedPtr<ImageTexture> m_texture;
    TextureSampling::Sampler m_sampler;
    Outputs m_outputs;
    FilteredNormalsCache::NormalsOptions m_normalsOptions;
    mutable Mutex m_normalsMutex;
    mutable std::atomic<bool> m_normalsComputed{false};
    mutable SharedPtr<FilteredNormalsCache::CacheRecord> m_normalsRecord;
};

} // namespace Norix
