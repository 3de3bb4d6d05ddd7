#pragma once
// What the map-data fuzz target and its seed program share: a class byte
// (taken modulo the class count) chooses the map; the rest of the input is
// the binary stored form of that map's data object in a group "main" and
// the entity data stream of the entities it references (its UV mapper,
// input maps) in a group "entities".

#include <cstdint>

#include "NorixLib/base/Stack.h"
#include "NorixLib/io/Serialization.h"
#include "NorixLib/model/Entity.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "NorixLib/model/entities/EntitySerialization.h"
#include "NorixLib/utility/TaskProgress.h"

namespace TintworkFuzz {

inline constexpr const char16_t* kMapClasses[] = {
    u"Pellam.CheckerMap",     u"Pellam.FalloffMap",   u"Pellam.FresnelMap", u"Pellam.FrontBackMap",
    u"Pellam.RaySwitcherMap", u"Pellam.ColorMathMap", u"Pellam.NoiseMap",   u"Pellam.MixMap",
    u"Pellam.ConstantColorMap", u"Pellam.SelectMap",
    u"Pellam.TextMap", u"Pellam.TileMap", u"Pellam.TriplanarMap",
    u"Pellam.UserPropertyMap", u"Pellam.TonemapControlMap", u"Pellam.DebugMap", u"Pellam.BumpConverterMap",
    u"Pellam.GradientMap",    u"Pellam.FractalMap",   u"Pellam.CellularMap",
    u"Pellam.ColorCorrectMap",
    u"Pellam.NormalMap", u"Pellam.MultiMap", u"Pellam.UnsupportedMap",
    u"Pellam.HairFurStrandColorMap", u"Pellam.HairFurStrandDataMap", u"Pellam.SlotMultiplyMap", u"Pellam.TopBottomMap",
    u"Pellam.MaxFalloffMap", u"Pellam.BlinnToGgxMap", u"Pellam.MaxParticleAgeMap", u"Pellam.WireframeMap",
    u"Pellam.RoundEdgesMap",
    u"Pellam.MappingRandomizerMap",
    u"Pellam.DistanceMap", u"Pellam.CurvatureMap", u"Pellam.ColorEdgeMap", u"Pellam.AoMap",
};
inline constexpr int32_t kMapClassCount = int32_t(sizeof kMapClasses / sizeof kMapClasses[0]);

inline void writeMapData(Norix::ISerializer& serializer, const Norix::Entity& map) {
    Norix::EntityReferenceSaver saver;
    serializer.contexts().attach<Norix::IEntityReferenceSaver>(&saver);
    serializer.enterGroup("main");
    map.getData()->getValueObject().serializeValue(serializer);
    serializer.exitGroup("main", Norix::ISerializer::GroupType::Group);
    serializer.enterGroup("entities");
    saver.serializeReferencedEntities(serializer, Norix::TaskProgress());
    serializer.exitGroup("entities", Norix::ISerializer::GroupType::Group);
}

/// `made` receives every entity the reader creates, also when it fails.
inline void readMapData(Norix::IDeserializer& deserializer, Norix::Entity& map,
                        Norix::Stack<Norix::EntityHolder<Norix::Entity>>& made) {
    Norix::EntityReferenceLoader loader([&made](Norix::StringView className) {
        made.push(Norix::Entity::makeEntityByClassNameImpl(className, Norix::EntityClassInfo::root()));
        return made.back();
    });
    deserializer.contexts().attach<Norix::IEntityReferenceLoader>(&loader);
    deserializer.enterGroup("main");
    map.getData()->getValueObject().deserializeValue(deserializer);
    deserializer.exitGroup("main", Norix::IDeserializer::GroupType::Group);
    deserializer.enterGroup("entities");
    loader.deserializeReferencedEntities(deserializer, Norix::TaskProgress());
    deserializer.exitGroup("entities", Norix::IDeserializer::GroupType::Group);
}

} // namespace TintworkFuzz
