// The colour-mapping verb: operators named on the command line with their
// settings, linked into a pipeline (display converters where encodings
// differ), prepared from a context and applied to one colour.

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/Path.h"
#include "ProbeArgs.h"
#include "Tintwork/Startup.h"
#include "Tintwork/colorMappingOperators/ColorMappingOperatorFactory.h"
#include "Tintwork/colorMappingOperators/ColorMappingPipeline.h"
#include "Tintwork/colorMappingOperators/ExposureOperators.h"
#include "Tintwork/colorMappingOperators/GradingOperators.h"
#include "Tintwork/colorMappingOperators/LutOperator.h"
#include "Tintwork/colorMappingOperators/ToneMappingOperators.h"
#include "Verbs.h"

namespace TintworkProbe {
namespace {

using Norix::UnaryColorMappingOperator;

class StartedLibrary {
public:
    StartedLibrary() { Norix::Tintwork::startup(); }
    ~StartedLibrary() { Norix::Tintwork::shutdown(); }
};

/// "r,g,b" or "r,g,b,w" (w defaults to 1).
bool parseRgb(std::string_view text, Norix::Rgb& out) {
    float lanes[4] = {0, 0, 0, 1};
    int count = 0;
    while (count < 4) {
        const size_t comma = text.find(',');
        if (!parseFloat(text.substr(0, comma), lanes[count++])) return false;
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    if (count < 3) return false;
    out = Norix::Rgb{lanes[0], lanes[1], lanes[2], lanes[3]};
    return true;
}

bool parseBool(std::string_view text, bool& out) {
    if (text == "1" || text == "true") return out = true, true;
    if (text == "0" || text == "false") return out = false, true;
    return false;
}

/// One setting of an operator: the target field found by the operator's
/// class and the key.
struct SettingTarget {
    float* number = nullptr;
    bool* flag = nullptr;
    Norix::Rgb* colour = nullptr;
    Norix::Io::Path* path = nullptr;
    Norix::CurvesData::InitializeFlag* curvesFlag = nullptr;
};

template <class Op>
Op* as(UnaryColorMappingOperator& op) {
    return dynamic_cast<Op*>(&op);
}

SettingTarget findSetting(UnaryColorMappingOperator& op, std::string_view key) {
    using namespace Norix;
    SettingTarget t;
    if (key == "enabled") {
        t.flag = &op.enabled;
    } else if (auto* o = as<SimpleExposureOperator>(op); o && key == "simpleExposure") {
        t.number = &o->simpleExposure.value;
    } else if (auto* o = as<WhiteBalanceOperator>(op); o && key == "colorTemperature") {
        t.number = &o->colorTemperature;
    } else if (auto* o = as<TintOperator>(op); o && key == "tint") {
        t.colour = &o->tint.value;
    } else if (auto* o = as<GreenMagentaTintOperator>(op); o && key == "greenMagentaTint") {
        t.number = &o->greenMagentaTint;
    } else if (auto* o = as<FilmicOperator>(op); o && key == "highlightCompression") {
        t.number = &o->highlightCompression;
    } else if (o && key == "richShadows") {
        t.number = &o->richShadows;
    } else if (auto* o = as<AdvancedFilmicOperator>(op); o && key == "toeStrength") {
        t.number = &o->toeStrength;
    } else if (o && key == "toeLength") {
        t.number = &o->toeLength;
    } else if (o && key == "shoulderStrength") {
        t.number = &o->shoulderStrength;
    } else if (o && key == "shoulderLength") {
        t.number = &o->shoulderLength;
    } else if (o && key == "shoulderAngle") {
        t.number = &o->shoulderAngle;
    } else if (auto* o = as<ReinhardOperator>(op); o && key == "highlightCompression") {
        t.number = &o->highlightCompression;
    } else if (auto* o = as<AcesOtOperator>(op); o && key == "opacity") {
        t.number = &o->opacity;
    } else if (auto* o = as<ToneCurveOperator>(op); o && key == "highlights") {
        t.number = &o->highlights;
    } else if (o && key == "lights") {
        t.number = &o->lights;
    } else if (o && key == "darks") {
        t.number = &o->darks;
    } else if (o && key == "shadows") {
        t.number = &o->shadows;
    } else if (auto* o = as<ContrastOperator>(op); o && key == "contrast") {
        t.number = &o->contrast;
    } else if (auto* o = as<SaturationOperator>(op); o && key == "saturation") {
        t.number = &o->saturation;
    } else if (auto* o = as<CurvesOperator>(op); o && key == "flag") {
        t.curvesFlag = &o->flag;
    } else if (auto* o = as<VignetteOperator>(op); o && key == "intensity") {
        t.number = &o->intensity.value;
    } else if (o && key == "falloff") {
        t.number = &o->falloff.value;
    } else if (auto* o = as<LutOperator>(op); o && key == "path") {
        t.path = &o->path;
    } else if (o && key == "opacity") {
        t.number = &o->opacity;
    } else if (o && key == "logarithmic") {
        t.flag = &o->logarithmic;
    }
    return t;
}

bool applySetting(UnaryColorMappingOperator& op, std::string_view key, std::string_view value) {
    const SettingTarget t = findSetting(op, key);
    if (t.number) return parseFloat(value, *t.number);
    if (t.flag) return parseBool(value, *t.flag);
    if (t.colour) return parseRgb(value, *t.colour);
    if (t.path) {
        *t.path = Norix::Io::Path(Norix::String::fromUtf8(std::string(value).c_str(), '?'));
        return true;
    }
    if (t.curvesFlag) {
        if (value == "0" || value == "single_threaded") return *t.curvesFlag = Norix::CurvesData::InitializeFlag::single_threaded, true;
        if (value == "1" || value == "parallel") return *t.curvesFlag = Norix::CurvesData::InitializeFlag::parallel, true;
    }
    return false;
}

struct Options {
    bool unmap = false;
    Norix::ColorMappingContext context;
};

/// Reads the options before the operators; answers the index of the first
/// operator, or -1 after a usage error was reported (status in `status`).
int readOptions(std::span<char* const> args, Options& options, int& status) {
    size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        float* target = nullptr;
        if (arg == "--unmap") {
            options.unmap = true;
            continue;
        }
        if (arg == "--disabled") {
            options.context.enabled = false;
            continue;
        }
        if (arg == "--gamma") target = &options.context.displayGamma;
        else if (arg == "--fnumber") target = &options.context.fNumber;
        else if (arg == "--iso") target = &options.context.iso;
        else if (arg == "--shutter") target = &options.context.shutterSpeed;
        else if (arg.starts_with("--") && arg != "--") {
            status = usageError("unknown option", arg);
            return -1;
        } else {
            break;
        }
        if (i + 1 >= args.size() || !parseFloat(args[i + 1], *target)) {
            status = usageError("expected a number after", arg);
            return -1;
        }
        ++i;
    }
    return int(i);
}

int colormap(std::span<char* const> args) {
    Options options;
    int status = 0;
    const int first = readOptions(args, options, status);
    if (first < 0) return status;
    size_t separator = size_t(first);
    while (separator < args.size() && std::string_view(args[separator]) != "--") ++separator;
    if (separator == args.size() || args.size() - separator != 4) {
        return usageError("colormap takes [OPTIONS] OP[:KEY=VALUE]... -- R G B, got", std::to_string(args.size()) + " arguments");
    }
    Norix::Rgb colour{0, 0, 0, 1};
    if (!parseFloat(args[separator + 1], colour.r) || !parseFloat(args[separator + 2], colour.g) ||
        !parseFloat(args[separator + 3], colour.b)) {
        return usageError("malformed colour:", args[separator + 1]);
    }

    StartedLibrary library;
    Norix::Stack<Norix::ColorMappingPipeline> operators;
    for (size_t i = size_t(first); i < separator; ++i) {
        std::string_view spec = args[i];
        const size_t colon = spec.find(':');
        const std::string type(spec.substr(0, colon));
        Norix::ColorMappingPipeline op = Norix::ColorMappingOperatorFactory::getInstance().createOperator(
            Norix::String::fromUtf8(type.c_str(), '?'));
        if (!op) {
            return refused(Norix::pipelineCorruptedMessage());
        }
        std::string_view settings = colon == std::string_view::npos ? std::string_view() : spec.substr(colon + 1);
        while (!settings.empty()) {
            const size_t next = settings.find(':');
            const std::string_view setting = settings.substr(0, next);
            const size_t equals = setting.find('=');
            if (equals == std::string_view::npos || !applySetting(*op, setting.substr(0, equals), setting.substr(equals + 1))) {
                return usageError("unknown setting or malformed value for " + type + ":", setting);
            }
            settings = next == std::string_view::npos ? std::string_view() : settings.substr(next + 1);
        }
        operators.push(std::move(op));
    }
    try {
        const Norix::ColorMappingPipeline pipeline =
            Norix::linkPipeline(Norix::ArrayView<const Norix::ColorMappingPipeline>(operators.data(), operators.size()));
        if (pipeline) {
            pipeline->prepareForApplication(options.context);
            colour = options.unmap ? pipeline->unmap(colour, {}) : pipeline->map(colour, {});
        }
    } catch (const Norix::Exception& e) {
        return refused(e.whatString());
    }
    const float values[3] = {colour.r, colour.g, colour.b};
    printFloats(values, 3);
    return 0;
}

} // namespace

const Verb kColorMapVerbs[] = {
    {"colormap",
     "[--unmap] [--disabled] [--gamma G] [--fnumber N] [--iso S] [--shutter T] OP[:KEY=VALUE]... -- R G B   "
     "a colour through a pipeline of operators",
     colormap},
    {nullptr, nullptr, nullptr},
};

} // namespace TintworkProbe
