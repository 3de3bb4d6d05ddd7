// Seeds of tintwork_geometry_fuzz: a default triangle object, a cube with a
// normal per face, and the cube with hidden edges and a second snapshot,
// each with a few points, written as <folder>/geometry-<n>.
//   tintwork_geometry_seeds FOLDER

#include <cstdio>
#include <cstring>
#include <string>

#include "GeometryFuzzSupport.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "Tintwork/Startup.h"
#include "zuno/shade/HostMesh.h"

using namespace Norix;

namespace {

const char* const kCube = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
                          "t 0 3 2\nt 0 2 1\nt 4 5 6\nt 4 6 7\nt 0 1 5\nt 0 5 4\n"
                          "t 3 7 6\nt 3 6 2\nt 0 4 7\nt 0 7 3\nt 1 2 6\nt 1 6 5\n";
const char* const kHiddenCube = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
                                "t 0 3 2 e 5\nt 0 2 1 e 3\nt 4 5 6 e 3\nt 4 6 7 e 6\n";

bool write(const std::string& path, const Entity& object) {
    Io::ArrayOutputStream bytes;
    {
        BinarySerializer serializer(bytes);
        TintworkFuzz::writeGeometryData(serializer, object);
    }
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        std::perror(path.c_str());
        return false;
    }
    // Three points: on the first triangle, near its second corner, and on triangle 2.
    const struct {
        int32_t triangle;
        float w1, w2;
    } points[] = {{0, 0.3f, 0.3f}, {0, 0.98f, 0.01f}, {2, 0.1f, 0.85f}};
    std::fputc(3, out);
    for (const auto& p : points) {
        std::fwrite(&p.triangle, 4, 1, out);
        std::fwrite(&p.w1, 4, 1, out);
        std::fwrite(&p.w2, 4, 1, out);
    }
    std::fwrite(bytes.data().data(), 1, bytes.data().size(), out);
    std::fclose(out);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tintwork_geometry_seeds FOLDER\n");
        return 2;
    }
    Tintwork::startup();
    int status = 0;
    int n = 0;
    const std::string folder = argv[1];
    if (!write(folder + "/geometry-" + std::to_string(n++), *Irrin::TriangleObject::makeNew())) {
        status = 1;
    }
    for (const char* text : {kCube, kHiddenCube}) {
        Zuno::HostMesh mesh;
        std::string error;
        if (!Zuno::parseMeshText(text, mesh, error) ||
            !write(folder + "/geometry-" + std::to_string(n++), *Zuno::makeTriangleObject(mesh))) {
            std::fprintf(stderr, "seed %d: %s\n", n, error.c_str());
            status = 1;
        }
    }
    Tintwork::shutdown();
    return status;
}
