// Map verbs:
//   eval CLASS [PROP=VALUE]... [--ctx KEY=VALUE]... [--mono|--bump] -- X Y Z...
//     a new map of class "Pellam.CLASS" with the properties set, evaluated
//     at each point over a surface-hit context: "r g b a", "v a" or "x y z".
//     With mesh=FILE each point is placed on the nearest triangle of the
//     mesh (zuno/shade/HostMesh.h gives the text form); hits=FILE scripts
//     what traceRay answers (zuno/shade/ScriptedHits.h); the mesh's
//     instance object lists its edges (zuno/shade/HostEdgeOwners.h).
//     nodes=FILE gives a distance map's "distanceFrom" in the same form.
//   hsv H S V   hue, saturation and value as "r g b".

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/model/EntityDatabase.h"
#include "EvalNodes.h"
#include "EvalScene.h"
#include "ProbeArgs.h"
#include "StartedLibrary.h"
#include "PropertyAssignment.h"
#include "Tintwork/IMap.h"
#include "Tintwork/Randomization.h"
#include "Tintwork/Startup.h"
#include "Tintwork/maps/HsvToRgb.h"
#include "Verbs.h"
#include "zuno/shade/HostEdgeOwners.h"
#include "zuno/shade/HostShadeContext.h"
#include "zuno/shade/ScriptedHits.h"

namespace TintworkProbe {
namespace {

using Norix::Dir;
using Norix::Pos;

/// The host's context with the answers it does not let a caller set: the
/// point's uvw and footprint on every channel.
class ProbeContext : public Zuno::HostShadeContext {
public:
    // Both values are returned whatever channel is asked for. eval overwrites uvw for each point,
    // while duvw stays as the duvw key left it.
    Pos uvw;
    Dir duvw;
    /// Whether texture lookups at the point are filtered and mip-mapped.
    bool filter = true;

    /// The loaded mesh's instance object, and the triangles of nodes=FILE.
    std::unique_ptr<Zuno::HostGeometryInstance> instance;
    // Unset until nodes=FILE has been read in full. eval uses that to decide whether the map needs
    // its distance objects replaced, so a file that parses to no triangles still counts as given.
    std::optional<Norix::Stack<Norix::TriangleGeometry>> distanceNodes;

    Pos getUvw(int32_t) const override { return uvw; }
    Dir getDUvw(int32_t) const override { return duvw; }
    uint8_t getBumpFlag() const override { return filter ? 1 : 0; }
    const void* getGeometryInstance() const override { return instance.get(); }
};

// What eval prints per point: four numbers for Color, two for Mono, three for Bump.
enum class Output { Color, Mono, Bump };

// Applies one --ctx pair and returns 0, or the status of a usage error. Each branch tests the key
// and parses the value in the same condition, so a known key with a malformed value fails its own
// branch, drops through the chain and ends in the final error together with unknown keys. The
// variables below are shared scratch space for those parses.
int setContext(ProbeContext& context, EvalScene& scene, std::string_view key, std::string_view value) {
    float v[3];
    std::vector<float> numbers;
    std::string error;
    std::vector<Zuno::HostShadeContext::ScriptedHit> hits;
    int32_t n = 0;
    bool flag = false;
    float number = 0.0f;
    // The range is tested before the cast to uint8_t; without the test 256 would wrap to 0 and
    // pass as another type.
    if (key == "type" && parseInt32(value, n) && n >= 0 && n <= 255) {
        context.setContextType(uint8_t(n));
    } else if (key == "normal" && parseTriple(value, v)) {
        context.setNormal(Dir(v[0], v[1], v[2]));
        // The scene is told as well as the context, because eval has the scene place every point
        // after all context keys have been read.
        scene.keepNormal();
    } else if (key == "ray" && parseTriple(value, v)) {
        context.setRay(Norix::PrecisePos{}, Dir(v[0], v[1], v[2]));
    } else if (key == "duvw" && parseTriple(value, v)) {
        context.duvw = Dir(v[0], v[1], v[2]);
    } else if (key == "filter" && parseFlag(value, flag)) {
        context.filter = flag;
    } else if (key == "preview" && parseFlag(value, flag)) {
        context.setUvwOnly(flag);
    } else if (key == "backside" && parseFlag(value, flag)) {
        context.setBacksideHit(flag);
    } else if (key == "primitive" && parseInt32(value, n)) {
        // The cast through int64_t extends the sign, so -1 is stored as 64 one bits and not as
        // 4294967295.
        context.setIdentifier(0, uint64_t(int64_t(n)));
        scene.keepPrimitive();
    } else if (key == "material" && parseInt32(value, n)) {
        // A value that parses as a 32-bit integer sets identifier 4, and any other text falls to
        // the next branch and sets the name. So material=12 is a number and material=Steel a name;
        // a name made only of such digits cannot be given here. The order of the two branches
        // matters, since the second accepts everything.
        context.setIdentifier(4, uint64_t(int64_t(n)));
    } else if (key == "material") {
        context.setMaterialName(Norix::String::fromUtf8(std::string(value).c_str(), '?'));
    } else if (key == "pixelToWorld" && parseFloat(value, number)) {
        context.setPixelToWorld(number);
    } else if (key == "rayType" && parseInt32(value, n) && n >= 0 && n <= 255) {
        context.setRayType(uint8_t(n));
    } else if (key == "rayLevel" && parseInt32(value, n)) {
        context.setRayLevel(n);
    } else if (key == "objectTm" && parseFloatList(value, numbers, 12) && (numbers.size() == 9 || numbers.size() == 12)) {
        // Three rows: of three numbers (no translation) or of four.
        const size_t width = numbers.size() / 3;
        Norix::AffineTm tm;
        for (size_t row = 0; row < 3; ++row) {
            // With 12 numbers the width is 4, so row 1 starts at index 4 and its translation is
            // index 7. With 9 the width is 3 and the fourth column is set to 0; r[3] must not be
            // read then, as for row 2 it would be index 9, one past the end.
            const float* r = &numbers[row * width];
            tm.rows[row] = Norix::Float4(r[0], r[1], r[2], width == 4 ? r[3] : 0.0f);
        }
        if (!scene.setObjectToWorld(tm, context)) {
            return usageError("objectTm has no inverse", value);
        }
    } else if (key == "mesh") {
        if (!scene.loadMesh(std::string(value), context, error)) {
            return usageError("bad mesh file", error);
        }
        // Made only once the mesh has loaded, so getGeometryInstance answers null until a mesh=
        // key succeeds. A second mesh= replaces the instance.
        context.instance = std::make_unique<Zuno::HostGeometryInstance>(*scene.mesh());
    } else if (key == "nodes") {
        // The file is read into a local stack and moved to the context only on success. The map
        // does not exist yet at this stage, so eval hands the triangles over later.
        Norix::Stack<Norix::TriangleGeometry> triangles;
        if (!readDistanceNodes(std::string(value), triangles, error)) {
            return usageError("bad nodes file", error);
        }
        context.distanceNodes = std::move(triangles);
    } else if (key == "hits") {
        if (!Zuno::readScriptedHitsFile(std::string(value), hits, error)) {
            return usageError("bad hits file", error);
        }
        context.setScriptedHits(std::move(hits));
    } else if (key.substr(0, 5) == "user." && key.size() > 5 && parseTriple(value, v)) {
        // The property name is what follows "user.", so user.tint sets "tint"; the size test in
        // the condition rules out an empty name. The value is stored as the 12 raw bytes of three
        // floats in the machine's own byte order.
        std::vector<uint8_t> bytes(sizeof v);
        std::memcpy(bytes.data(), v, sizeof v);
        context.setUserProperty(key.substr(5), std::move(bytes));
    } else {
        return usageError("bad context value", std::string(key) + "=" + std::string(value));
    }
    return 0;
}

// Works in stages: read the options, read the points, make the map, set its properties, build the
// evaluator, then print one line per point. Malformed arguments are reported before the map is
// made, whereas an unknown class or a refused property shows up only inside the try block.
int eval(std::span<char* const> args) {
    if (args.empty()) {
        return usageError("eval takes CLASS [PROP=VALUE]... [--ctx KEY=VALUE]... [--mono|--bump] -- X Y Z..., got",
                          "nothing");
    }
    // Declared before the context, the scene and the map, so it is destroyed after them: C++
    // destroys locals in reverse order, and nothing made with the library may outlive it.
    StartedLibrary library;
    ProbeContext context;
    EvalScene scene;
    // These defaults must be set before the argument loop, so that type= and pixelToWorld= can
    // override them.
    context.setContextType(Norix::IShadeContext::kSurfaceHit);
    context.setPixelToWorld(1.0f);
    Output output = Output::Color;
    std::vector<std::pair<std::string_view, std::string_view>> assignments;
    // Starts past CLASS at index 0 and is shared with the loop over the points, which carries on
    // where this one stops. Without a "--" this loop uses up all arguments, no points are read and
    // nothing is printed, although the map is still made and its properties set.
    size_t i = 1;
    for (; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg == "--mono" || arg == "--bump") {
            // The last of --mono and --bump on the command line wins.
            output = arg == "--mono" ? Output::Mono : Output::Bump;
        } else if (arg == "--ctx") {
            std::string_view key, value;
            // The bound is tested first, so a trailing --ctx never reads past the arguments.
            if (i + 1 >= args.size() || !splitAssignment(args[i + 1], key, value)) {
                return usageError("--ctx takes KEY=VALUE, got", i + 1 < args.size() ? args[i + 1] : "nothing");
            }
            // Context keys take effect at once and in the order given, so a repeated key acts on
            // what the earlier one left. Property assignments are only collected, since they need
            // the map.
            if (const int status = setContext(context, scene, key, value)) {
                return status;
            }
            ++i;
        } else {
            std::string_view path, value;
            if (!splitAssignment(arg, path, value)) {
                return usageError("expected PROP=VALUE, got", arg);
            }
            assignments.emplace_back(path, value);
        }
    }
    std::vector<float> points;
    for (; i < args.size(); ++i) {
        float number = 0.0f;
        if (!parseFloat(args[i], number)) {
            return usageError("not a number", args[i]);
        }
        points.push_back(number);
    }
    // Four numbers are refused, six give two points, and none at all passes.
    if (points.size() % 3 != 0) {
        return usageError("points come as X Y Z, got a count of", std::to_string(points.size()));
    }
    try {
        const std::string className = "Pellam." + std::string(args[0]);
        Norix::EntityHolder<Norix::Entity> entity =
            Norix::EntityDatabase::makeEntityByClassName(Norix::String::fromUtf8(className.c_str(), '?'));
        // dynamic_cast of a null pointer gives null, so an empty holder and an entity that is not
        // a map end in the same message. The pointer is borrowed; entity keeps the map alive for
        // the rest of the block.
        auto* map = dynamic_cast<Norix::IMap*>(entity.get());
        if (map == nullptr) {
            return usageError("not a map class", args[0]);
        }
        for (const auto& [path, value] : assignments) {
            const Norix::Expected<bool, Norix::String> set = assignProperty(*map->getData(), path, value);
            // The first assignment that fails ends the run. The text is printed by refused, but
            // the status returned is kUsageError, unlike for an exception, where refused supplies
            // the status too.
            if (!set) {
                refused(set.error());
                return kUsageError;
            }
        }
        // Must come before getEvaluator, so that the evaluator is built from the given triangles.
        if (context.distanceNodes && !setDistanceNodes(*map, *context.distanceNodes)) {
            return usageError("nodes= gives a distance map's objects, not those of", args[0]);
        }
        // Built once, after all properties are set, and used for every point.
        const Norix::IMap::OptimizedResult built = map->getEvaluator();
        for (size_t p = 0; p < points.size(); p += 3) {
            // Set before place is called, since the scene works from this position, and before the
            // map reads it back through getUvw.
            context.uvw = Pos(points[p], points[p + 1], points[p + 2]);
            scene.place(context.uvw, context);
            // A fresh cache for each point, so that nothing stored while evaluating one point is
            // reused at the next.
            Norix::MapCache cache{};
            if (output == Output::Mono) {
                // When the map was reduced to a constant, that value is printed and the evaluator
                // is not touched.
                const Norix::MonoAlpha m =
                    built.constant ? built.constant->mono : built.evaluator->evalMono(context, &cache);
                const float values[2] = {m.value, m.alpha};
                printFloats(values, 2);
            } else if (output == Output::Bump) {
                const Dir bump = built.evaluator->evalBump(context, &cache);
                const float values[3] = {bump[0], bump[1], bump[2]};
                printFloats(values, 3);
            } else {
                const Norix::RgbAlpha c =
                    built.constant ? built.constant->color : built.evaluator->evalColor(context, &cache);
                const float values[4] = {c.r, c.g, c.b, c.a};
                printFloats(values, 4);
            }
        }
    } catch (const std::exception& error) {
        return refused(Norix::exceptionToString(error));
    }
    return 0;
}

int hsv(std::span<char* const> args) {
    float v[3];
    // The count is checked first because the loop below reads args[0] to args[2] without further
    // tests.
    if (args.size() != 3) {
        return usageError("hsv takes H S V, got", std::to_string(args.size()) + " arguments");
    }
    for (int k = 0; k < 3; ++k) {
        if (!parseFloat(args[k], v[k])) {
            return usageError("not a number", args[k]);
        }
    }
    const Norix::Rgb rgb = Norix::hsvToRgb(v[0], v[1], v[2]);
    const float values[3] = {rgb.r, rgb.g, rgb.b};
    printFloats(values, 3);
    return 0;
}

} // namespace

// The row of nulls marks the end of the table, so new verbs go before it.
const Verb kMapVerbs[] = {
    {"eval",
     "CLASS [PROP=VALUE]... [--ctx KEY=VALUE]... [--mono|--bump] -- X Y Z...   a new map evaluated at points "
     "(context keys: type normal ray duvw filter preview backside primitive material pixelToWorld rayType rayLevel "
     "objectTm=9 or 12 numbers, the object-to-world rows; mesh=FILE, lines 'v X Y Z', 'n X Y Z', "
     "'t A B C [n NA NB NC] [e BITS]' (indices from 0, BITS 1 edge 1-2, 2 edge 2-0, 4 edge 0-1), each point placed "
     "on its nearest triangle; hits=FILE, one traceRay hit a line: d=DIST [n=X,Y,Z] [g=X,Y,Z] [node=ID,KIND] "
     "[material=NAME] [t=R,G,B] [back=0|1]; nodes=FILE, a distance map's objects as a mesh file; user.NAME)",
     eval},
    {"hsv", "H S V   hue (degrees), saturation and value as r g b", hsv},
    {nullptr, nullptr, nullptr},
};

} // namespace TintworkProbe
