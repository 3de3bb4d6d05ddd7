// Seeds of tintwork_maps_mapdata_fuzz: each map's default data object and
// the entities it references (its UV mapper) in the binary stored form,
// behind its class byte, written as <folder>/mapdata-<class index>; a mix
// map and a stochastic mapping randomizer over a checker.
//   tintwork_maps_mapdata_seeds FOLDER

#include <cstdio>
#include <string>

#include "MapDataFuzzSupport.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/model/Entity.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/dataObjects/native/GenericPropertyAccessor.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "Tintwork/IMap.h"
#include "Tintwork/Startup.h"

using namespace Norix;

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
                GenericPropertyAccessor(*map->getData(), u"topMap.map")
                    .setEntityReferenceValue(Entity::makeEntityByClassNameImpl(u"Pellam.CheckerMap",
                                                                              EntityClassInfo::root()));
            }
            // The randomizer's seed takes its randomized path: a hash from the
            // material name, stochastic cells and blending over a checker.
            if (StringView(TintworkFuzz::kMapClasses[i]) == StringView(u"Pellam.MappingRandomizerMap")) {
                GenericObject& data = *map->getData();
                GenericPropertyAccessor(data, u"input.map")
                    .setEntityReferenceValue(Entity::makeEntityByClassNameImpl(u"Pellam.CheckerMap",
                                                                              EntityClassInfo::root()));
                data.setValue(true, data.parseUnsafe(u"randomization.hash_materialName"));
                data.setValue(true, data.parseUnsafe(u"tiling_stochastic"));
                data.setValue(3.0f, data.parseUnsafe(u"tiling_count"));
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
