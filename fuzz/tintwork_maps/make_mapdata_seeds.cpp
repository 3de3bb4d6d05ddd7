// Seeds of tintwork_maps_mapdata_fuzz: each map's default data object and
// the entities it references (its UV mapper) in the binary stored form,
// behind its class byte, written as <folder>/mapdata-<class index>; a mix
// map and a stochastic mapping randomizer over a checker, a multi map of
// two weighted slots, and a distance map over two triangles.
//   tintwork_maps_mapdata_seeds FOLDER

#include <cstdio>
#include <string>

#include "MapDataFuzzSupport.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/model/Entity.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "Tintwork/ColorOrMap.h"
#include "Tintwork/DeclaredData.h"
#include "Tintwork/IMap.h"
#include "Tintwork/MultiMapSlotValue.h"
#include "Tintwork/Startup.h"
#include "Tintwork/maps/DistanceMapEntity.h"

using namespace Norix;

namespace {

// The map of the colour-or-map property at `path`.
void setSlotMap(GenericObject& data, const char16_t* path, EntityHolder<IMap> input) {
    const DataObjects::PropertyPath at = data.parseUnsafe(path);
    ColorOrMap slot = data.getValue<ColorOrMap>(at);
    slot.map = std::move(input);
    data.setValue(slot, at);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tintwork_maps_mapdata_seeds FOLDER\n");
        return 2;
    }
    Tintwork::startup();
    int status = 0;
    for (int32_t i = 0; i < TintworkFuzz::kMapClassCount; ++i) {
        try {
            const EntityHolder<IMap> map = Entity::makeEntityByClassName<IMap>(TintworkFuzz::kMapClasses[i]);
            if (StringView(TintworkFuzz::kMapClasses[i]) == StringView(u"Pellam.MixMap")) {
                setSlotMap(*map->getData(), u"topMap", Entity::makeEntityByClassName<IMap>(u"Pellam.CheckerMap"));
            }
            // The randomizer's seed takes its randomized path: a hash from the
            // material name, stochastic cells and blending over a checker.
            if (StringView(TintworkFuzz::kMapClasses[i]) == StringView(u"Pellam.MappingRandomizerMap")) {
                GenericObject& data = *map->getData();
                setSlotMap(data, u"input", Entity::makeEntityByClassName<IMap>(u"Pellam.CheckerMap"));
                data.setValue(true, data.parseUnsafe(u"randomization.hash_materialName"));
                data.setValue(true, data.parseUnsafe(u"tiling_stochastic"));
                data.setValue(3.0f, data.parseUnsafe(u"tiling_count"));
            }
            if (StringView(TintworkFuzz::kMapClasses[i]) == StringView(u"Pellam.MultiMap")) {
                // Two weighted slots, the second over a checker.
                GenericObject& data = *map->getData();
                MultiMapSlotValueList slots = DeclaredData::read<MultiMapSlotValueList>(data, u"mapSlots");
                for (int32_t k = 0; k < 2; ++k) {
                    MultiMapSlotValue& slot = *static_cast<MultiMapSlotValue*>(slots.list.insert(k, 1));
                    slot.frequency = float(k + 1);
                }
                static_cast<MultiMapSlotValue*>(slots.list.getElement(1))->map.map =
                    Entity::makeEntityByClassName<IMap>(u"Pellam.CheckerMap");
                DeclaredData::write(data, u"mapSlots", slots);
                DeclaredData::write(data, u"randomization.hash_primitive", true);
                DeclaredData::write(data, u"mixAmount", 0.5f);
            }
            if (StringView(TintworkFuzz::kMapClasses[i]) == StringView(u"Pellam.DistanceMap")) {
                // Two triangles, the inside colour on: the hierarchy and its ray walks.
                Stack<TriangleGeometry> triangles;
                triangles.add(TriangleGeometry{Pos(0, 0, 0), Dir(1, 0, 0), Dir(1, 1, 0)});
                triangles.add(TriangleGeometry{Pos(0, 0, 0), Dir(1, 1, 0), Dir(0, 1, 0)});
                DistanceMap::setDistanceFrom(*map->getData(), triangles);
                MapEntity::write(*map->getData(), u"useColorInside", true);
            }
            Io::ArrayOutputStream bytes;
            {
                BinarySerializer serializer(bytes);
                TintworkFuzz::writeMapData(serializer, *map);
            }
            const std::string path = std::string(argv[1]) + "/mapdata-" + std::to_string(i);
            std::FILE* out = std::fopen(path.c_str(), "wb");
            if (out == nullptr) {
                std::perror(path.c_str());
                status = 1;
                continue;
            }
            std::fputc(i, out);
            std::fwrite(bytes.data().data(), 1, bytes.data().size(), out);
            std::fclose(out);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "seed %d: %s\n", int(i), error.what());
            status = 1;
        }
    }
    Tintwork::shutdown();
    return status;
}
