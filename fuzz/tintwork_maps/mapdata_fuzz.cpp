// A map's data object and the entities it references read from arbitrary
// bytes in the binary stored form, then its evaluator built and asked for colour, mono, bump and slope
// moments at a few points. A clear Exception (a bad stream, a reference
// without a loader, an enumeration value outside its items) is the expected
// answer to bad data (so is a map graph with a cycle); a crash, a hang, a huge allocation or a sanitizer
// report is a finding.

#include <cstddef>
#include <cstdint>

#include "MapDataFuzzSupport.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/model/Entity.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "Tintwork/IMap.h"
#include "Tintwork/NullShadeContext.h"
#include "Tintwork/Startup.h"

using namespace Norix;

namespace {

// A surface hit at one point, seen head-on.
class PointContext : public NullShadeContext {
public:
    Pos at;
    uint8_t getContextType() const override { return kSurfaceHit; }
    Ray getRay() const override { return Ray{PrecisePos{0, 0, 1}, Dir(0, 0, -1)}; }
    PrecisePos getPosition(bool) const override { return PrecisePos{at[0], at[1], at[2]}; }
    Dir getNormal(int32_t) const override { return Dir(0, 0, 1); }
    Pos getUvw(int32_t) const override { return at; }
    Dir getDUvw(int32_t) const override { return Dir(0.01f, 0.01f, 0.01f); }
    // Screen pixels: the point's x and y, ten to a unit.
    Vector2 unprojectPoint(const Optional<PrecisePos>&, UnprojectPoint) const override {
        return Vector2{at[0] * 10.0f, at[1] * 10.0f};
    }
};

void evaluate(const IMap::OptimizedResult& built) {
    static const float kPoints[][3] = {{0.25f, 0.25f, 0}, {0.75f, 0.5f, 0.1f}, {-3.5f, 17.25f, 2}, {1e6f, -1e6f, 0}};
    PointContext context;
    for (const auto& point : kPoints) {
        context.at = Pos(point[0], point[1], point[2]);
        MapCache cache{};
        (void)built.evaluator->evalColor(context, &cache);
        (void)built.evaluator->evalMono(context, &cache);
        (void)built.evaluator->evalBump(context, nullptr);
        (void)built.evaluator->evalSlopeMoments(context, nullptr);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Tintwork::startup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 16)) {
        return 0;
    }
    const int32_t which = data[0] % TintworkFuzz::kMapClassCount;
    ++data;
    --size;
    const EntityHolder<IMap> map = Entity::makeEntityByClassName<IMap>(TintworkFuzz::kMapClasses[which]);
    Stack<EntityHolder<Entity>> made;
    try {
        Io::MemoryInputStream in(data, int64_t(size));
        BinaryDeserializer deserializer(in, int64_t(size));
        TintworkFuzz::readMapData(deserializer, *map, made);
        evaluate(map->getEvaluator());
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
