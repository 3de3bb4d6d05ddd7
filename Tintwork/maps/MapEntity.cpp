/*
 * Reads and writes colour-or-map values at a property path, turns an entity's mapper into a
 * prepared evaluation and finds the UV channel a map depends on. readSlot goes through
 * readColorOrMap, so it builds its evaluator from a colour with alpha 1. Preparation errors leave
 * as exceptions through refuseBuild, while the channel search answers 0 when it finds nothing.
 */
#include "Tintwork/maps/MapEntity.h"

#include "NorixLib/common/Exception.h"
#include "NorixLib/model/entities/EntityGraphUtils.h"
#include "NorixLib/model/dataObjects/types/EntityReferenceTypeDefinition.h"
#include "NorixLib/model/io/DataSource.h"

namespace Norix::MapEntity {
namespace {

// The reference types of "uvMapper" and a slot's "map".
const EntityReferenceRegistration<IMap> g_mapReference;
const EntityReferenceRegistration<UvMapper> g_uvMapperReference;
const EntityReferenceRegistration<IDataSource> g_dataSourceReference; // the texture map's "imageSource"

} // namespace

ColorOrMap readColorOrMap(const GenericObject& data, const String& path) {
    ColorOrMap slot = data.getValue<ColorOrMap>(data.parseUnsafe(path));
    slot.color.w = 1.0f;
    return slot;
}

ColorOrMapEvaluator readSlot(const GenericObject& data, const String& path) {
    return ColorOrMap::Evaluator(readColorOrMap(data, path));
}

void setSlotColor(GenericObject& data, const String& path, float r, float g, float b) {
    const DataObjects::PropertyPath at = data.parseUnsafe(path);
    // The whole value is read, changed and written back, because writing a fresh one would drop
    // the connected map and its switch.
    ColorOrMap slot = data.getValue<ColorOrMap>(at);
    slot.color = Rgb{r, g, b, 1.0f};
    data.setValue(slot, at);
}

UvMapperEvaluation prepareUvMapper(const GenericObject& data) {
    EntityHolder<UvMapper> mapper = data.getValue<EntityHolder<UvMapper>>(data.parseUnsafe(u"uvMapper"));
    if (!mapper) {
        mapper = UvMapper::makeNew();
    }
    Expected<UvMapperEvaluation, String> prepared = mapper->prepareEvaluation();
    // refuseBuild does not return, so the dereference below is reached only with a prepared value.
    if (!prepared) {
        refuseBuild(prepared.error());
    }
    return std::move(*prepared);
}

void refuseBuild(const String& message) { throw Exception(message); }

} // namespace Norix::MapEntity

namespace Norix {

int32_t IMap::deduceUvChannelFromGraph() const {
    // The walk only reads; the graph functions take mutable holders.
    const EntityHolder<Entity> root = const_cast<IMap&>(*this).getHolder();
    if (!root) {
        return 0;
    }
    int32_t channel = 0;
    visitEntityGraphNodes(root, [&](const EntityHolder<Entity>& entity) {
        // This map is itself an IMap and would match the test below; passing over it leaves the
        // answer to the entities it refers to.
        if (entity.get() == this) {
            return VisitEntityGraphAction::Continue;
        }
        // The first mapper met ends the walk in whatever mode it is; outside Uvw mode the channel
        // stays 0.
        if (const auto* mapper = dynamic_cast<const UvMapper*>(entity.get())) {
            const UvMapperSettings settings = mapper->getSettings();
            if (settings.mode == UvMapperMode::Uvw) {
                channel = settings.mapping.uvwMapChannel;
            }
            return VisitEntityGraphAction::Stop;
        }
        // An input that reports no channel does not end the walk, so entities visited later can
        // still decide.
        if (const auto* input = dynamic_cast<const IMap*>(entity.get())) {
            if (const Optional<int32_t> reported = input->getUvwChannel()) {
                channel = *reported;
                return VisitEntityGraphAction::Stop;
            }
        }
        return VisitEntityGraphAction::Continue;
    });
    return channel;
}

} // namespace Norix
