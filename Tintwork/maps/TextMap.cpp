/*
 * Registers the text map and its data, and turns the current data into a TextMapEvaluator, which
 * does the rasterising and the lookup. Rendering and the whole-image form go through the same
 * settings.
 */
#include "Tintwork/maps/TextMap.h"

#include "Tintwork/ClassRegistration.h"
#include "Tintwork/maps/MapEntity.h"

namespace Norix {
namespace {

const DataObjects::ObjectRegistration<TextMap::Data> g_data;
const StringView g_className = Tintwork::registerEntityClass<TextMap>(&TextMap::makeNew);

} // namespace

EntityHolder<TextMap> TextMap::makeNew() { return Entity::create<TextMap>(&MapEntity::makeData<Data>); }

StringView TextMap::getClassName() const { return g_className; }

EntityHolder<Entity> TextMap::makeNewInstance() const { return EntityHolder<Entity>(makeNew()); }

TextMapSettings TextMap::getSettings() const {
    const GenericObject& data = *getData();
    TextMapSettings settings;
    settings.text = MapEntity::read<String>(data, u"text");
    settings.textColor = MapEntity::read<Rgb>(data, u"textColor");
    settings.backgroundColor = MapEntity::read<Rgb>(data, u"backgroundColor");
    settings.fontSize = MapEntity::read<int32_t>(data, u"fontSize");
    return settings;
}

// Each call rasterises the text again, and an over-long text throws here even when the size has no
// pixels.
BitmapImpl<Rgb> TextMap::fillBitmap(Pixel size) const { return TextMapEvaluator(getSettings()).fill(size); }

IMap::OptimizedResult TextMap::getEvaluatorImpl() const {
    OptimizedResult result;
    // The evaluator is built from a snapshot, so later changes to the data need a new one.
    result.evaluator = makeSharedPtr<TextMapEvaluator>(getSettings());
    return result;
}

} // namespace Norix
