// Map verbs:
//   eval CLASS [PROP=VALUE]... [--ctx KEY=VALUE]... [--mono|--bump] -- X Y Z...
//     a new map of class "Pellam.CLASS" with the properties set, evaluated
//     at each point over a surface-hit context: "r g b a", "v a" or "x y z".
//   hsv H S V   hue, saturation and value as "r g b".

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/model/EntityDatabase.h"
#include "ProbeArgs.h"
#include "PropertyAssignment.h"
#include "Tintwork/IMap.h"
#include "Tintwork/Randomization.h"
#include "Tintwork/Startup.h"
#include "Tintwork/maps/HsvToRgb.h"
#include "Verbs.h"
#include "zuno/shade/HostShadeContext.h"

namespace TintworkProbe {
namespace {

using Norix::Dir;
using Norix::Pos;

class StartedLibrary {
public:
    StartedLibrary() { Norix::Tintwork::startup(); }
    ~StartedLibrary() { Norix::Tintwork::shutdown(); }
};

/// The host's context with the answers it does not let a caller set: the
/// point's uvw and footprint on every channel, ray type and level, preview.
class ProbeContext : public Zuno::HostShadeContext {
public:
    Pos uvw;
    Dir duvw;
    float filter = 1.0f;
    uint8_t rayType = 0;
    int32_t rayLevel = 0;
    bool preview = false;

    Pos getUvw(int32_t) const override { return uvw; }
    Dir getDUvw(int32_t) const override { return Dir(duvw[0] * filter, duvw[1] * filter, duvw[2] * filter); }
    uint8_t getRayType() const override { return rayType; }
    int32_t getRayLevel() const override { return rayLevel; }
    bool isUvwOnly() const override { return preview; }
};

enum class Output { Color, Mono, Bump };

int setContext(ProbeContext& context, std::string_view key, std::string_view value) {
    float v[3];
    int32_t n = 0;
    bool flag = false;
    float number = 0.0f;
    if (key == "type" && parseInt32(value, n) && n >= 0 && n <= 255) {
        context.setContextType(uint8_t(n));
    } else if (key == "normal" && parseTriple(value, v)) {
        context.setNormal(Dir(v[0], v[1], v[2]));
    } else if (key == "ray" && parseTriple(value, v)) {
        context.setRay(Norix::PrecisePos{}, Dir(v[0], v[1], v[2]));
    } else if (key == "duvw" && parseTriple(value, v)) {
        context.duvw = Dir(v[0], v[1], v[2]);
    } else if (key == "filter" && parseFloat(value, number)) {
        context.filter = number;
    } else if (key == "preview" && parseFlag(value, flag)) {
        context.preview = flag;
    } else if (key == "backside" && parseFlag(value, flag)) {
        context.setBacksideHit(flag);
    } else if (key == "primitive" && parseInt32(value, n)) {
        context.setIdentifier(0, uint64_t(int64_t(n)));
    } else if (key == "material" && parseInt32(value, n)) {
        context.setIdentifier(4, uint64_t(int64_t(n)));
    } else if (key == "material") {
        context.setMaterialName(Norix::String::fromUtf8(std::string(value).c_str(), '?'));
    } else if (key == "pixelToWorld" && parseFloat(value, number)) {
        context.setPixelToWorld(number);
    } else if (key == "rayType" && parseInt32(value, n) && n >= 0 && n <= 255) {
        context.rayType = uint8_t(n);
    } else if (key == "rayLevel" && parseInt32(value, n)) {
        context.rayLevel = n;
    } else if (key.substr(0, 5) == "user." && key.size() > 5 && parseTriple(value, v)) {
        std::vector<uint8_t> bytes(sizeof v);
        std::memcpy(bytes.data(), v, sizeof v);
        context.setUserProperty(key.substr(5), std::move(bytes));
    } else {
        return usageError("bad context value", std::string(key) + "=" + std::string(value));
    }
    return 0;
}

int eval(std::span<char* const> args) {
    if (args.empty()) {
        return usageError("eval takes CLASS [PROP=VALUE]... [--ctx KEY=VALUE]... [--mono|--bump] -- X Y Z..., got",
                          "nothing");
    }
    StartedLibrary library;
    ProbeContext context;
    context.setContextType(Norix::IShadeContext::kSurfaceHit);
    context.setPixelToWorld(1.0f);
    Output output = Output::Color;
    std::vector<std::pair<std::string_view, std::string_view>> assignments;
    size_t i = 1;
    for (; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg == "--mono" || arg == "--bump") {
            output = arg == "--mono" ? Output::Mono : Output::Bump;
        } else if (arg == "--ctx") {
            std::string_view key, value;
            if (i + 1 >= args.size() || !splitAssignment(args[i + 1], key, value)) {
                return usageError("--ctx takes KEY=VALUE, got", i + 1 < args.size() ? args[i + 1] : "nothing");
            }
            if (const int status = setContext(context, key, value)) {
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
    if (points.size() % 3 != 0) {
        return usageError("points come as X Y Z, got a count of", std::to_string(points.size()));
    }
    try {
        const std::string className = "Pellam." + std::string(args[0]);
        Norix::EntityHolder<Norix::Entity> entity =
            Norix::EntityDatabase::makeEntityByClassName(Norix::String::fromUtf8(className.c_str(), '?'));
        auto* map = dynamic_cast<Norix::IMap*>(entity.get());
        if (map == nullptr) {
            return usageError("not a map class", args[0]);
        }
        for (const auto& [path, value] : assignments) {
            const Norix::Expected<bool, Norix::String> set = assignProperty(*map->getData(), path, value);
            if (!set) {
                refused(set.error());
                return kUsageError;
            }
        }
        const Norix::IMap::OptimizedResult built = map->getEvaluator();
        for (size_t p = 0; p < points.size(); p += 3) {
            const Norix::PrecisePos at{points[p], points[p + 1], points[p + 2]};
            context.uvw = Pos(points[p], points[p + 1], points[p + 2]);
            context.setPosition(at, at);
            Norix::MapCache cache{};
            if (output == Output::Mono) {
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

const Verb kMapVerbs[] = {
    {"eval",
     "CLASS [PROP=VALUE]... [--ctx KEY=VALUE]... [--mono|--bump] -- X Y Z...   a new map evaluated at points "
     "(context keys: type normal ray duvw filter preview backside primitive material pixelToWorld rayType rayLevel "
     "user.NAME)",
     eval},
    {"hsv", "H S V   hue (degrees), saturation and value as r g b", hsv},
    {nullptr, nullptr, nullptr},
};

} // namespace TintworkProbe
