// A texture map's data object and the entities it references (its UV mapper,
// a memory data source holding the image) read from arbitrary bytes in the
// binary stored form, then its evaluator built and asked for colour, mono,
// bump and slope moments at a few points, with filtering on and off. A clear
// Exception is the expected answer to bad data; a crash, a hang, a huge
// allocation or a sanitizer report is a finding. File data sources are not
// evaluated (their paths would name any file of the machine).

#include <cstddef>
#include <cstdint>
#include <limits>

#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/model/io/FileDataSource.h"
#include "Tintwork/NullShadeContext.h"
#include "Tintwork/Startup.h"
#include "Tintwork/TextureMap/TextureMap.h"
#include "fuzz/tintwork_maps/MapDataFuzzSupport.h"

using namespace Norix;

namespace {

class PointContext : public NullShadeContext {
public:
    Pos at;
    Dir footprint;
    uint8_t filtering = 1;
    uint8_t getContextType() const override { return kSurfaceHit; }
    Pos getUvw(int32_t) const override { return at; }
    Dir getDUvw(int32_t) const override { return footprint; }
    float getPixelToWorld(const Optional<PrecisePos>&, float factor) const override { return factor; }
    uint8_t getBumpFlag() const override { return filtering; }
};

/// The evaluator's operations, and its texture sampled by this target's own
/// (instrumented) copy of the sampler.
void evaluate(const IMapEvaluator& evaluator) {
    const auto* texture = dynamic_cast<const TextureMap::Evaluator*>(&evaluator);
    const TextureSampling::Sampler* sampler = texture != nullptr ? &texture->sampler() : nullptr;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    static const float kPoints[][4] = {{0.25f, 0.25f, 0, 0.01f}, {0.75f, 0.5f, 0.1f, 1.0f},
                                       {-3.5f, 17.25f, 2, 0.0f}, {1e6f, -1e6f, 0, 1e9f}};
    PointContext context;
    for (int filtering = 0; filtering < 2; ++filtering) {
        context.filtering = uint8_t(filtering);
        for (const auto& point : kPoints) {
            context.at = Pos(point[0], point[1], point[2]);
            context.footprint = Dir(point[3], point[3], point[3]);
            (void)evaluator.evalColor(context, nullptr);
            (void)evaluator.evalMono(context, nullptr);
            (void)evaluator.evalBump(context, nullptr);
            (void)evaluator.evalSlopeMoments(context, nullptr);
            if (sampler != nullptr) {
                for (int32_t m = 0; m < 3; ++m) {
                    (void)sampler->lookup(*texture->texture(), context, TextureSampling::Interpolation(m));
                }
                (void)sampler->bump(*texture->texture(), context);
            }
        }
        context.at = Pos(nan, inf, 0);
        context.footprint = Dir(nan, inf, 0);
        (void)evaluator.evalColor(context, nullptr);
        (void)evaluator.evalBump(context, nullptr);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Tintwork::startup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 16)) {
        return 0;
    }
    const EntityHolder<TextureMap> map = TextureMap::makeNew();
    Stack<EntityHolder<Entity>> made;
    try {
        Io::MemoryInputStream in(data, int64_t(size));
        BinaryDeserializer deserializer(in, int64_t(size));
        TintworkFuzz::readMapData(deserializer, *map, made);
        bool fileSource = false;
        for (const EntityHolder<Entity>& entity : made) {
            fileSource = fileSource || dynamic_cast<const FileDataSource*>(entity.get()) != nullptr;
        }
        if (!fileSource) {
            evaluate(*map->getEvaluator().evaluator);
            (void)map->getTextureInfo();
        }
    } catch (const std::exception&) {
    }
    // Strong reference cycles among the entities read would outlive the run.
    map->getData()->getValueObject().resetValue();
    for (const EntityHolder<Entity>& entity : made) {
        if (entity && entity->getData() != nullptr) {
            entity->getData()->getValueObject().resetValue();
        }
    }
    return 0;
}
