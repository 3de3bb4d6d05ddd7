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
#include "StartedLibrary.h"
#include "PropertyAssignment.h"
#include "Tintwork/Startup.h"
#include "Tintwork/colorMappingOperators/ColorMappingOperatorFactory.h"
#include "Tintwork/colorMappingOperators/ColorMappingPipeline.h"
#include "Tintwork/colorMappingOperators/Overridable.h"
#include "Verbs.h"

namespace TintworkProbe {
namespace {

/// "r,g,b" or "r,g,b,w" (w defaults to 1).
bool parseRgb(std::string_view text, Norix::Rgb& out) {
    // The fourth lane keeps its 1 when the text has three numbers.
    float lanes[4] = {0, 0, 0, 1};
    int count = 0;
    while (count < 4) {
        // For "1,0.5,2" the comma is found at 1, then at 3 in the rest "0.5,2", then not at all;
        // substr then takes the whole remainder and the loop ends with count 3.
        const size_t comma = text.find(',');
        if (!parseFloat(text.substr(0, comma), lanes[count++])) return false;
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    // One or two numbers are refused. `out` is written only after this check, so a failed parse
    // leaves the caller's colour as it was.
    if (count < 3) return false;
    out = Norix::Rgb{lanes[0], lanes[1], lanes[2], lanes[3]};
    return true;
}

/// Sets KEY=VALUE on an operator's data: an overridable setting takes the
/// value as the user's, everything else goes by declared name.
bool applySetting(Norix::GenericObject& data, std::string_view key, std::string_view value) {
    const Norix::String name = Norix::String::fromUtf8(std::string(key).c_str(), '?');
    if (data.hasProperty<Norix::Overridable<float>>(name)) {
        // Read, change and write back the whole setting, so that whatever it holds besides the
        // value is kept. A malformed value returns before the write and leaves the data untouched.
        auto setting = Norix::DeclaredData::read<Norix::Overridable<float>>(data, name.text());
        if (!parseFloat(value, setting.value)) return false;
        Norix::DeclaredData::write(data, name.text(), setting);
        return true;
    }
    if (data.hasProperty<Norix::Overridable<Norix::Rgb>>(name)) {
        auto setting = Norix::DeclaredData::read<Norix::Overridable<Norix::Rgb>>(data, name.text());
        if (!parseRgb(value, setting.value)) return false;
        Norix::DeclaredData::write(data, name.text(), setting);
        return true;
    }
    return bool(assignProperty(data, key, value));
}

// What the options set. The context keeps its own defaults for options that are not given and is
// handed to the pipeline whole.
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
        // Stays null for the flags, which continue at once; the code after the chain is reached
        // only with a target set, and then reads the next argument into it.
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
            status = unknownOption(arg);
            return -1;
        } else {
            // The first word that is no option ends the scan. A bare "--" lands here too, so a
            // command line without operators still yields a valid index.
            break;
        }
        if (i + 1 >= args.size()) {
            status = missingValue(arg);
            return -1;
        }
        if (!parseFloat(args[i + 1], *target)) {
            status = malformedNumber(arg, args[i + 1], "a number");
            return -1;
        }
        // Steps over the value just read. With "--gamma 2.2 OP", i goes from 0 to 1 here, the loop
        // makes it 2, and 2 is returned as the first operator.
        ++i;
    }
    return int(i);
}

// Checks the whole shape of the command line and the colour before starting the library, then
// builds one data object per operator, links them and sends the colour through. The result is
// printed only after the pipeline has finished, so a refusal leaves standard output empty.
int colormap(std::span<char* const> args) {
    Options options;
    int status = 0;
    const int first = readOptions(args, options, status);
    if (first < 0) return status;
    size_t separator = size_t(first);
    while (separator < args.size() && std::string_view(args[separator]) != "--") ++separator;
    // The separator and three numbers make 4: "OP -- 1 0 0" has 5 arguments with the separator at
    // 1. The search starts at the first operator, so option values are not looked at again.
    if (separator == args.size() || args.size() - separator != 4) {
        return usageError("colormap takes [OPTIONS] OP[:KEY=VALUE]... -- R G B, got", std::to_string(args.size()) + " arguments");
    }
    Norix::Rgb colour{0, 0, 0, 1};
    if (!parseFloat(args[separator + 1], colour.r) || !parseFloat(args[separator + 2], colour.g) ||
        !parseFloat(args[separator + 3], colour.b)) {
        return usageError("malformed colour:", args[separator + 1]);
    }

    // Declared before the operators and the pipeline, so both are destroyed before the library
    // stops.
    StartedLibrary library;
    Norix::Stack<Norix::GenericObject> operators;
    for (size_t i = size_t(first); i < separator; ++i) {
        std::string_view spec = args[i];
        const size_t colon = spec.find(':');
        const std::string type(spec.substr(0, colon));
        // The word before the first colon names the operator: "Foo:a=1" looks for
        // "Pellam.Foo.Data".
        const Norix::String dataType = Norix::String(u"Pellam.") << Norix::String::fromUtf8(type.c_str(), '?') << u".Data";
        // Asked before construct, so an unregistered name is refused with the library's own
        // message for a corrupted pipeline and status 1, not reported as a usage error.
        if (!Norix::ColorMappingOperatorFactory::getInstance().containsDescriptor(dataType)) {
            return refused(Norix::pipelineCorruptedMessage());
        }
        Norix::GenericObject data = Norix::GenericObject::construct(dataType);
        std::string_view settings = colon == std::string_view::npos ? std::string_view() : spec.substr(colon + 1);
        // Takes one setting per round: "a=1:b=2" gives "a=1", then "b=2", and the missing colon
        // empties the rest and ends the loop. Only the first '=' splits a setting, so a value may
        // contain '=' but not ':'. Settings apply from left to right, so a repeated key is set
        // again.
        while (!settings.empty()) {
            const size_t next = settings.find(':');
            const std::string_view setting = settings.substr(0, next);
            const size_t equals = setting.find('=');
            if (equals == std::string_view::npos || !applySetting(data, setting.substr(0, equals), setting.substr(equals + 1))) {
                return usageError("unknown setting or malformed value for " + type + ":", setting);
            }
            settings = next == std::string_view::npos ? std::string_view() : settings.substr(next + 1);
        }
        operators.push(std::move(data));
    }
    try {
        const Norix::ColorMappingPipeline pipeline =
            Norix::createPipeline(Norix::ArrayView<const Norix::GenericObject>(operators.data(), operators.size()));
        // With a null pipeline the colour is printed as it was given.
        if (pipeline) {
            // Has to come before map or unmap, since this is where the operators receive the
            // context with the gamma, exposure and enabled settings.
            pipeline->prepareForApplication(options.context);
            colour = options.unmap ? pipeline->unmap(colour, {}) : pipeline->map(colour, {});
        }
    } catch (const Norix::Exception& e) {
        return refused(e.whatString());
    }
    // The fourth lane goes through the pipeline with the colour but is not printed.
    const float values[3] = {colour.r, colour.g, colour.b};
    printFloats(values, 3);
    return 0;
}

/// pipeline default | pipeline from-b64 TEXT: the registered class names of
/// the operators first to last, then the pipeline's Base64 form. A read's
/// log (legacy operators removed) goes to standard error.
int pipeline(std::span<char* const> args) {
    const bool fromText = args.size() == 2 && std::string_view(args[0]) == "from-b64";
    if (!fromText && !(args.size() == 1 && std::string_view(args[0]) == "default")) {
        return usageError("pipeline takes default or from-b64 TEXT, got", std::to_string(args.size()) + " arguments");
    }
    StartedLibrary library;
    // Catches std::exception, which is wider than the library's own type caught in colormap, so
    // that failures of the standard library while reading the text are refused as well.
    try {
        Norix::String log;
        const Norix::ColorMappingPipeline pipeline =
            fromText ? Norix::deserializePipelineFromString(Norix::String::fromUtf8(args[1], '?'), log)
                     : Norix::createDefaultPipeline();
        for (const Norix::ColorMappingPipeline& op : Norix::getPipelineOperators(pipeline)) {
            std::printf("%s\n", Norix::String(op->getClassName()).toUtf8('?').text());
        }
        // Serialized afresh from the pipeline that was read, so after from-b64 it need not repeat
        // the text that was given, for example when the read dropped operators.
        std::printf("%s\n", Norix::serializePipelineToString(pipeline).toUtf8('?').text());
        if (!log.isEmpty()) {
            std::fprintf(stderr, "%s\n", log.toUtf8('?').text());
        }
    } catch (const std::exception& e) {
        return refused(Norix::exceptionToString(e));
    }
    return 0;
}

} // namespace

// The functions above are local to this file, so main reaches them only through this table. The
// null entry ends main's loops and has to stay last.
const Verb kColorMapVerbs[] = {
    {"colormap",
     "[--unmap] [--disabled] [--gamma G] [--fnumber N] [--iso S] [--shutter T] OP[:KEY=VALUE]... -- R G B   "
     "a colour through a pipeline of operators",
     colormap},
    {"pipeline", "default | from-b64 TEXT   the operators of a pipeline, first to last, and its Base64 form", pipeline},
    {nullptr, nullptr, nullptr},
};

} // namespace TintworkProbe
