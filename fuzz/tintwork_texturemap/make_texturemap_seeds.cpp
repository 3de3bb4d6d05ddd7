// Seeds of tintwork_texturemap_fuzz: texture maps over a 4 x 3 TGA held by a
// memory data source, each with other settings (windows, interpolations,
// outputs, a mirroring mapper), in the binary stored form, written as
// <folder>/texturemap-<index>.
//   tintwork_texturemap_seeds FOLDER

#include <cstdio>
#include <cstring>
#include <string>

#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/model/io/MemoryDataSource.h"
#include "Tintwork/Startup.h"
#include "Tintwork/TextureMap/TextureMap.h"
#include "Tintwork/maps/MapEntity.h"
#include "fuzz/tintwork_maps/MapDataFuzzSupport.h"

using namespace Norix;

namespace {

// Builds a 54-byte TGA in memory: an 18-byte header for uncompressed true colour, 4 wide and 3
// high at 24 bits with the top row first, then 36 bytes of pixels.
EntityHolder<IDataSource> smallImage() {
    const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 3, 0, 24, 0x20};
    Array<std::byte> bytes(int32_t(sizeof header + 4 * 3 * 3));
    std::memcpy(bytes.data(), header, sizeof header);
    for (int32_t i = 0; i < 4 * 3 * 3; ++i) {
        // The cast wraps modulo 256, so the bytes vary without a table: i = 12 gives 252 and i =
        // 13 gives 273 - 256 = 17.
        bytes.data()[sizeof header + size_t(i)] = std::byte(uint8_t(i * 21));
    }
    return EntityHolder<IDataSource>(MemoryDataSource::create(std::move(bytes), Io::ContentType(String(u"image/x-tga"))));
}

using Setup = void (*)(GenericObject& data);

// An entry's position becomes the number in its file name, so a new setup belongs at the end if
// existing seeds are to keep their names. The first entry changes nothing and stores a map with
// only its image source set.
const Setup kSetups[] = {
    [](GenericObject&) {},
    [](GenericObject& d) {
        MapEntity::write(d, u"transformation_enabled", true);
        MapEntity::write(d, u"transformation_lowerLeft", Vector2{-0.5f, 0.25f});
        MapEntity::write(d, u"transformation_upperRight", Vector2{0.75f, 2.0f});
    },
    [](GenericObject& d) {
        MapEntity::write(d, u"transformation_enabled", true);
        MapEntity::write(d, u"transformation_mode", TextureMap::Transformation::Placement);
        MapEntity::write(d, u"interpolation", TextureMap::InterpolationMode::Bicubic);
    },
    [](GenericObject& d) {
        MapEntity::write(d, u"interpolation", TextureMap::InterpolationMode::Nearest);
        MapEntity::write(d, u"alphaSource", TextureMap::AlphaSource::RgbIntensity);
        MapEntity::write(d, u"monoOutput", TextureMap::MonoOutput::Alpha);
        MapEntity::write(d, u"customGamma", true);
        MapEntity::write(d, u"gamma", 1.0f);
    },
    [](GenericObject& d) {
        EntityHolder<UvMapper> mapper = UvMapper::makeNew();
        // The mapper's own data is filled in before the map is given a reference to it.
        MapEntity::write(*mapper->getData(), u"mapping.wrapU", UvWrapMode::Mirror);
        MapEntity::write(*mapper->getData(), u"mapping.wrapV", UvWrapMode::NoTiling);
        MapEntity::write(d, u"uvMapper", mapper);
        MapEntity::write(d, u"colorSpace", ColorSpaceId(String(u"raw")));
    },
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tintwork_texturemap_seeds FOLDER\n");
        return 2;
    }
    // Must come before the first map is made. Each map's holder is local to one turn of the loop,
    // so it is gone by the time shutdown runs.
    Tintwork::startup();
    int status = 0;
    int index = 0;
    for (const Setup setup : kSetups) {
        try {
            const EntityHolder<TextureMap> map = TextureMap::makeNew();
            // The image source is written before the setup runs, so a setup could replace it.
            MapEntity::write(*map->getData(), u"imageSource", smallImage());
            setup(*map->getData());
            Io::ArrayOutputStream bytes;
            {
                // The inner block ends the serializer's life before the buffer is read, so
                // anything it might still write on destruction would reach the file.
                BinarySerializer serializer(bytes);
                TintworkFuzz::writeMapData(serializer, *map);
            }
            const std::string path = std::string(argv[1]) + "/texturemap-" + std::to_string(index);
            // The folder has to exist already, since fopen creates the file but not its directory.
            // A failed open marks the run as failed and goes on with the next seed.
            std::FILE* out = std::fopen(path.c_str(), "wb");
            if (out == nullptr) {
                std::perror(path.c_str());
                status = 1;
            } else {
                std::fwrite(bytes.data().data(), 1, bytes.data().size(), out);
                std::fclose(out);
            }
        } catch (const std::exception& error) {
            std::fprintf(stderr, "seed %d: %s\n", index, error.what());
            status = 1;
        }
        // Counts failed seeds too, so a file's number stays equal to its setup's position in the
        // table.
        ++index;
    }
    Tintwork::shutdown();
    return status;
}
