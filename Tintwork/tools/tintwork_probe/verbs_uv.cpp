// UV mapping verbs: wrap, environment projections, placement and its
// decomposition. Their numbers may be negative, so their arguments are
// positional or KEY=VALUE; only an argument starting with "--" is an option
// (none are known).

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "ProbeArgs.h"
#include "Tintwork/UvMapperEvaluation.h"
#include "Verbs.h"
#include "zuno/shade/HostShadeContext.h"

namespace TintworkProbe {
namespace {

using namespace Norix;

// Implements four command-line verbs that feed hand-typed UV values through the mapping code and
// print what comes back. Each verb first divides its arguments into positional texts and KEY=VALUE
// pairs, checks them, fills a placement or a mapper settings object, and then prints floats.
// Failures travel as a non-zero int status which each step hands straight up, so a verb prints
// results after its whole input has parsed. The placement keys are read by one shared reader,
// which keeps the placing and decomposing verbs in agreement about names and formats.
struct Arguments {
    std::vector<std::string_view> positional;
    std::vector<std::pair<std::string_view, std::string_view>> settings;  // KEY=VALUE, in order
};

// Splits the arguments; answers a usage status, or 0.
int split(std::span<char* const> args, Arguments& out) {
    for (const char* arg : args) {
        const std::string_view text(arg);
        // The test is for two dashes, so a negative number such as -0.5 goes on to be a
        // positional.
        if (text.starts_with("--")) {
            return usageError("unknown option", text);
        }
        // The cut is at the first '=', so offset=1,2,3 gives the key "offset" and the value
        // "1,2,3"; a later '=' would stay in the value. The views point into the argument strings,
        // which must outlive the Arguments.
        const size_t equals = text.find('=');
        if (equals == std::string_view::npos) {
            out.positional.push_back(text);
        } else {
            out.settings.emplace_back(text.substr(0, equals), text.substr(equals + 1));
        }
    }
    return 0;
}

// Outcome of reading one setting: done, a usage error or a refusal (the status).
constexpr int kUnknownKey = -1;

// Reads one "mapping" setting into the placement; kUnknownKey when the key is none of them.
int readPlacement(std::string_view key, std::string_view value, UvPlacement& placement) {
    // The pointers and the key names below are matched by index, so a new triple needs its entry
    // at the same place in both arrays and a higher loop bound.
    Dir* triples[] = {&placement.offset, &placement.rotation, &placement.scale};
    const char* tripleKeys[] = {"offset", "rotation", "scale"};
    for (int i = 0; i < 3; ++i) {
        if (key == tripleKeys[i]) {
            // Parsed into a local first, so a malformed triple leaves the placement's vector as it
            // was.
            float v[3];
            if (!parseTriple(value, v)) {
                return usageError(std::string("malformed x,y,z for ") + tripleKeys[i] + ":", value);
            }
            *triples[i] = Dir(v[0], v[1], v[2]);
            return 0;
        }
    }
    // Both keys share one parser; the key is compared again below to choose the axis that is
    // written.
    if (key == "wrapU" || key == "wrapV") {
        const Expected<UvWrapMode, String> mode = parseUvWrapMode(value);
        if (!mode) {
            return refused(mode.error());
        }
        (key == "wrapU" ? placement.wrapU : placement.wrapV) = mode.value();
        return 0;
    }
    if (key == "uvPlaneSelection") {
        const Expected<UvPlaneSelection, String> plane = parseUvPlaneSelection(value);
        if (!plane) {
            return refused(plane.error());
        }
        placement.uvPlaneSelection = plane.value();
        return 0;
    }
    // Matched by index with flagKeys, as the triples above are.
    bool* flags[] = {&placement.isOffsetScaled, &placement.useRealWorldScale, &placement.forceRotationAroundOrigin};
    const char* flagKeys[] = {"isOffsetScaled", "useRealWorldScale", "forceRotationAroundOrigin"};
    for (int i = 0; i < 3; ++i) {
        if (key == flagKeys[i]) {
            if (!parseFlag(value, *flags[i])) {
                return usageError(std::string("expected 0 or 1 for ") + flagKeys[i] + ":", value);
            }
            return 0;
        }
    }
    // Kept apart from a usage error because the caller, not this function, words the message for a
    // key that nothing here matched.
    return kUnknownKey;
}

// Applies the pairs in the order given, so with scale=1,1,1 scale=2,2,2 the second one stands. It
// stops at the first bad pair, with the earlier ones already written to the placement.
int readPlacementSettings(const Arguments& args, UvPlacement& placement) {
    for (const auto& [key, value] : args.settings) {
        const int status = readPlacement(key, value, placement);
        // Must come before the general status test: -1 is also non-zero and would otherwise leave
        // as the verb's own status, without a message.
        if (status == kUnknownKey) {
            return usageError("unknown mapping key", key);
        }
        if (status != 0) {
            return status;
        }
    }
    return 0;
}

// Writes one float per text, so `out` must have room for texts.size() of them. The callers ensure
// this by checking the argument count or by sizing a vector from it.
int readNumbers(const std::vector<std::string_view>& texts, float* out) {
    for (size_t i = 0; i < texts.size(); ++i) {
        if (!parseFloat(texts[i], out[i])) {
            return usageError("malformed number", texts[i]);
        }
    }
    return 0;
}

// Turns the Expected from prepare into the status convention used here; `out` is assigned on
// success and left alone on a refusal.
int prepared(const UvMapperSettings& settings, UvMapperEvaluation& out) {
    Expected<UvMapperEvaluation, String> evaluation = UvMapperEvaluation::prepare(settings);
    if (!evaluation) {
        return refused(evaluation.error());
    }
    out = evaluation.value();
    return 0;
}

// The components are copied into an array because printFloats takes a pointer to consecutive
// floats.
void printUvw(const Pos& uvw) {
    const float values[3] = {uvw[0], uvw[1], uvw[2]};
    printFloats(values, 3);
}

int uvWrap(std::span<char* const> argList) {
    Arguments args;
    if (const int status = split(argList, args)) {
        return status;
    }
    if (!args.settings.empty()) {
        return usageError("unexpected setting", args.settings[0].first);
    }
    // One mode and at least one number are needed; the size() - 1 below relies on this.
    if (args.positional.size() < 2) {
        return usageError("expected MODE X..., got", args.positional.empty() ? "" : args.positional[0]);
    }
    const Expected<UvWrapMode, String> mode = parseUvWrapMode(args.positional[0]);
    if (!mode) {
        return refused(mode.error());
    }
    // The mode takes the first place, so "Repeat 0.25 1.5" gives three positionals and two
    // numbers.
    std::vector<float> xs(args.positional.size() - 1);
    if (const int status = readNumbers({args.positional.begin() + 1, args.positional.end()}, xs.data())) {
        return status;
    }
    for (const float x : xs) {
        // The result is optional: a mode may give no coordinate for x, which is printed as "empty"
        // so that the output still has one result per input, in order.
        const Optional<float> folded = UvMapperEvaluation::applyWrapMode(x, mode.value());
        if (folded) {
            printFloats(&*folded, 1);
        } else {
            std::printf("empty\n");
        }
    }
    return 0;
}

int uvEnviro(std::span<char* const> argList) {
    Arguments args;
    if (const int status = split(argList, args)) {
        return status;
    }
    // The mode and three direction components; the fixed array d below depends on this exact
    // count.
    if (args.positional.size() != 4) {
        return usageError("expected MODE DX DY DZ, got arguments:", std::to_string(args.positional.size()));
    }
    UvMapperSettings settings;
    settings.mode = UvMapperMode::ForceEnviro;
    // rotateEnviro is the one key taken here; the placement keys are refused as unknown.
    for (const auto& [key, value] : args.settings) {
        if (key != "rotateEnviro") {
            return usageError("unknown setting", key);
        }
        if (!parseFloat(value, settings.mapping.rotateEnviro)) {
            return usageError("malformed number for rotateEnviro:", value);
        }
    }
    const Expected<UvEnviroMapping, String> mapping = parseUvEnviroMapping(args.positional[0]);
    if (!mapping) {
        return refused(mapping.error());
    }
    settings.enviroMode = mapping.value();
    float d[3];
    if (const int status = readNumbers({args.positional.begin() + 1, args.positional.end()}, d)) {
        return status;
    }
    UvMapperEvaluation evaluation;
    if (const int status = prepared(settings, evaluation)) {
        return status;
    }
    // The projection is evaluated from a ray with a value-initialized origin and the typed
    // direction, which is passed on without being normalized here.
    Zuno::HostShadeContext context;
    context.setRay(PrecisePos{}, Dir(d[0], d[1], d[2]));
    printUvw(evaluation.computeUvw(context));
    return 0;
}

int uvPlace(std::span<char* const> argList) {
    Arguments args;
    if (const int status = split(argList, args)) {
        return status;
    }
    if (args.positional.size() != 3) {
        return usageError("expected U V W, got arguments:", std::to_string(args.positional.size()));
    }
    UvMapperSettings settings;
    // Settings are read before the numbers, so when both are wrong the message is about the
    // setting.
    if (const int status = readPlacementSettings(args, settings.mapping)) {
        return status;
    }
    float uvw[3];
    if (const int status = readNumbers(args.positional, uvw)) {
        return status;
    }
    UvMapperEvaluation evaluation;
    if (const int status = prepared(settings, evaluation)) {
        return status;
    }
    Zuno::HostShadeContext context;
    // The typed coordinates are stored under the same channel the mapping settings name. No key
    // changes that channel, so it keeps its default.
    context.setContextType(IShadeContext::kSurfaceHit).setUvw(settings.mapping.uvwMapChannel, Pos(uvw[0], uvw[1], uvw[2]));
    printUvw(evaluation.computeUvw(context));
    return 0;
}

int uvDecompose(std::span<char* const> argList) {
    Arguments args;
    if (const int status = split(argList, args)) {
        return status;
    }
    if (!args.positional.empty()) {
        return usageError("unexpected argument", args.positional[0]);
    }
    UvPlacement placement;
    if (const int status = readPlacementSettings(args, placement)) {
        return status;
    }
    // Round trip: the placement becomes a transform here and is taken apart again below. The same
    // flag value is passed both ways so that the two calls agree.
    const AffineTm tm = placement.compute3dsMaxStdUvGenTransform(true);
    // The same wrap, plane and pivot settings; scale, rotation and offset come from the transform.
    UvPlacement decomposed = placement;
    // Clears the three vectors copied from the input, so that the printed values come from the
    // decomposition and not from what was typed.
    decomposed.scale = Dir(1, 1, 1);
    decomposed.rotation = Dir(0, 0, 0);
    decomposed.offset = Dir(0, 0, 0);
    // The returned flag is printed as the "exact" line, ahead of the recovered vectors; a false
    // value does not change the verb's status.
    const bool exact = decomposed.updateFrom3dsMaxStdUvGenTransform(tm, true);
    std::printf("exact %s\n", exact ? "true" : "false");
    // Holds references into `decomposed`, so it has to be built after the update and used while
    // that object is alive.
    const struct {
        const char* name;
        const Dir& value;
    } lines[] = {{"scale", decomposed.scale}, {"rotation", decomposed.rotation}, {"offset", decomposed.offset}};
    for (const auto& line : lines) {
        std::printf("%s ", line.name);
        const float values[3] = {line.value[0], line.value[1], line.value[2]};
        printFloats(values, 3);
    }
    return 0;
}

} // namespace

// Each entry gives the verb's name, its usage text and its handler. The usage texts repeat key and
// mode names by hand, so a key added to readPlacement has to be added here too. New verbs go above
// the closing null entry.
const Verb kUvVerbs[] = {
    {"uv-wrap", "MODE X...  (applyWrapMode per X; MODE NoTiling|Repeat|Mirror|Clamp)", &uvWrap},
    {"uv-enviro", "MODE DX DY DZ [rotateEnviro=R]  (MODE Spherical|Screen|Dome|Cross|MirrorBall)", &uvEnviro},
    {"uv-place",
     "[KEY=VALUE...] U V W  (keys offset=x,y,z rotation=x,y,z scale=x,y,z wrapU wrapV uvPlaneSelection "
     "isOffsetScaled useRealWorldScale forceRotationAroundOrigin)",
     &uvPlace},
    {"uv-decompose", "[KEY=VALUE...]  (the keys of uv-place)", &uvDecompose},
    {nullptr, nullptr, nullptr},
};

} // namespace TintworkProbe
