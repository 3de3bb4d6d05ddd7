// Sky and sun verbs: which model data files are found, the Prague model's
// largest transmittance, the sky map's colour, radiance and transmittance
// for properties given by declared name, and the sun's photometry and
// sampler.

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "ProbeArgs.h"
#include "StartedLibrary.h"
#include "PropertyAssignment.h"
#include "Tintwork/SkyMap/Clouds/CloudsData.h"
#include "Tintwork/SkyMap/PrgSkyModel.h"
#include "Tintwork/SkyMap/PrgSkyModelData.h"
#include "Tintwork/SkyMap/PrgSunModelData.h"
#include "Tintwork/Startup.h"
#include "Tintwork/maps/SkyMap.h"
#include "Tintwork/maps/SunData.h"
#include "Verbs.h"

namespace TintworkProbe {
namespace {

// Only whether a file was located matters here; the reason for a failure is not printed.
const char* found(const Norix::SkyDataFileResult& result) { return result.hasValue() ? "true" : "false"; }

void printTriple(float a, float b, float c) {
    const float values[3] = {a, b, c};
    printFloats(values, 3);
}

// Returns 0 even when all three answers are false, so a caller has to read the lines and not the
// status.
int skyAvailable() {
    std::printf("prgSky %s\n", found(Norix::PrgSkyModelData::locateFile()));
    std::printf("prgSun %s\n", found(Norix::PrgSunModelData::locateFile()));
    std::printf("clouds %s\n", found(Norix::CloudsData::locateFile()));
    return 0;
}

int skyMaxTransmittance() {
    const Norix::XYZ t = Norix::PrgSkyModel::kMaximumTransmittance;
    printTriple(t.x, t.y, t.z);
    return 0;
}

/// The PROP=VALUE arguments from `first` on, up to the first that is not
/// one; `next` is left there.
std::vector<std::pair<std::string_view, std::string_view>> takeAssignments(std::span<char* const> args, size_t& next) {
    // For "A=1 B=2 eval 0 0 1" this returns two pairs and leaves next at 2, on "eval". When every
    // argument is an assignment, next ends at args.size(), which callers must test before they
    // index with it.
    std::vector<std::pair<std::string_view, std::string_view>> assignments;
    for (; next < args.size(); ++next) {
        std::string_view path, value;
        if (!splitAssignment(args[next], path, value)) {
            break;
        }
        assignments.emplace_back(path, value);
    }
    return assignments;
}

/// Sets each assignment on `data`; a usage error (2) names the first that fails.
int assignAll(Norix::GenericObject& data, const std::vector<std::pair<std::string_view, std::string_view>>& list) {
    // Stops at the first failure, with the earlier assignments already made. The text is printed
    // by refused, whose own status is dropped in favour of kUsageError.
    for (const auto& [path, value] : list) {
        const Norix::Expected<bool, Norix::String> set = assignProperty(data, path, value);
        if (!set) {
            refused(set.error());
            return kUsageError;
        }
    }
    return 0;
}

/// Reads the numbers from `next` on; a usage error (2) when one is not a number.
int readNumbers(std::span<char* const> args, size_t next, std::vector<float>& out) {
    // next is a copy here, so the caller's position does not move. Having nothing to read is no
    // error: out is left as it was and 0 is returned, which is why callers check the count
    // themselves.
    for (; next < args.size(); ++next) {
        float v = 0.0f;
        if (!parseFloat(args[next], v)) {
            return usageError("not a number", args[next]);
        }
        out.push_back(v);
    }
    return 0;
}

// Expects the properties first, then the command, then its numbers. Everything that can be checked
// from the text alone is checked before the library is started and the map made.
int skyMap(std::span<char* const> args) {
    size_t next = 0;
    const auto assignments = takeAssignments(args, next);
    // Reached when every argument was an assignment, so no command is left to read.
    if (next >= args.size()) {
        return usageError("sky needs eval, radiance or transmittance after its properties", "");
    }
    const std::string_view command = args[next];
    std::vector<float> numbers;
    // The numbers are read before the command word is checked, so a wrong word followed by a
    // malformed number is reported as the number. A property placed after the command fails here
    // as well, since it is not a number.
    if (const int status = readNumbers(args, next + 1, numbers)) {
        return status;
    }
    const bool isEval = command == "eval", isRadiance = command == "radiance", isTransmittance = command == "transmittance";
    if (!isEval && !isRadiance && !isTransmittance) {
        return usageError("unknown sky command", command);
    }
    // Zero needs its own test because 0 % 3 is 0 and would pass as a whole number of directions.
    if (isEval && (numbers.empty() || numbers.size() % 3 != 0)) {
        return usageError("eval takes directions DX DY DZ, got a count of", std::to_string(numbers.size()));
    }
    if (isRadiance && numbers.size() != 4) {
        return usageError("radiance takes THETA DX DY DZ, got a count of", std::to_string(numbers.size()));
    }
    if (isTransmittance && numbers.size() != 2) {
        return usageError("transmittance takes THETA DIST, got a count of", std::to_string(numbers.size()));
    }
    // Stands outside the try block, so the map and its evaluator, which live inside it, are
    // released before the library goes.
    StartedLibrary library;
    try {
        const Norix::EntityHolder<Norix::SkyMap> map = Norix::SkyMap::makeNew();
        // The properties must be in place before getEvaluator is called below.
        if (const int status = assignAll(*map->getData(), assignments)) {
            return status;
        }
        const Norix::IMap::OptimizedResult built = map->getEvaluator();
        // The cast is unchecked and relies on the map having been made as a SkyMap just above. The
        // reference points into what built holds, so built has to stay in scope as long as sky is
        // used.
        const auto& sky = static_cast<const Norix::SkyMapEvaluator&>(*built.evaluator);
        if (isEval) {
            // One line of output for each direction, in the order given; the count is already
            // known to be a multiple of three.
            for (size_t i = 0; i < numbers.size(); i += 3) {
                const Norix::Rgb c = sky.eval(Norix::Dir(numbers[i], numbers[i + 1], numbers[i + 2]));
                printTriple(c.r, c.g, c.b);
            }
        } else if (isRadiance) {
            const Norix::XYZ r = sky.evalRadiance(numbers[0], Norix::Dir(numbers[1], numbers[2], numbers[3]));
            printTriple(r.x, r.y, r.z);
        } else {
            // Only transmittance is left here, as other words were turned away above: numbers[0]
            // is THETA and numbers[1] is DIST.
            const Norix::XYZ t = sky.evalTransmittance(numbers[0], numbers[1]);
            printTriple(t.x, t.y, t.z);
        }
    } catch (const std::exception& error) {
        return refused(Norix::exceptionToString(error));
    }
    return 0;
}

// The two fixed commands are recognised by their first word and take nothing more. Anything else,
// including a leading PROP=VALUE, goes to skyMap, which also reports unknown commands.
int sky(std::span<char* const> args) {
    if (args.empty()) {
        return usageError("sky needs a command", "");
    }
    const char* command = args[0];
    if (std::strcmp(command, "available") == 0 || std::strcmp(command, "max-transmittance") == 0) {
        if (args.size() > 1) {
            return usageError("unexpected argument", args[1]);
        }
        // The first letter is enough, since only "available" and "max-transmittance" get this far.
        // A third command in the condition above would need a real comparison here.
        return command[0] == 'a' ? skyAvailable() : skyMaxTransmittance();
    }
    return skyMap(args);
}

// The command comes first and the properties follow it, the other way round from the sky verb.
// solid-angle is answered straight away without properties; the other three share the parsing, the
// settings and the final print.
int sun(std::span<char* const> args) {
    if (args.empty()) {
        return usageError("sun needs a command", "");
    }
    const std::string_view command = args[0];
    if (command == "solid-angle") {
        float s = 0.0f;
        if (args.size() != 2) {
            // One is subtracted for the command word, so the message counts only what follows it.
            return usageError("solid-angle takes S, got a count of", std::to_string(args.size() - 1));
        }
        if (!parseFloat(args[1], s)) {
            return usageError("not a number", args[1]);
        }
        const float values[1] = {Norix::SkyMap::getSunSolidAngleArea(s)};
        printFloats(values, 1);
        return 0;
    }
    const bool luminance = command == "luminance", flux = command == "flux", sample = command == "sample";
    if (!luminance && !flux && !sample) {
        return usageError("unknown sun command", command);
    }
    // Skips the command word, so that the assignments are looked for from index 1.
    size_t next = 1;
    const auto assignments = takeAssignments(args, next);
    std::vector<float> numbers;
    int32_t n = 0;
    if (sample) {
        if (const int status = readNumbers(args, next, numbers)) {
            return status;
        }
        if (numbers.size() != 3) {
            return usageError("sample takes DX DY DZ, got a count of", std::to_string(numbers.size()));
        }
    } else {
        // Exactly one argument may be left, which also makes the read of args[next] below valid.
        // For "flux 64" next is 1 and the size 2, so the test passes; "flux" alone leaves next at
        // 1 with size 1 and is refused with a count of 0.
        if (next + 1 != args.size()) {
            return usageError("takes one sample count N after its properties, got a count of",
                              std::to_string(args.size() - next));
        }
        if (!parseInt32(args[next], n)) {
            return usageError("not a whole number", args[next]);
        }
    }
    StartedLibrary library;
    try {
        // Starts from the defaults, so a property that is not named keeps its default value. The
        // assignments have to be made before read turns the object into settings.
        Norix::GenericObject data = Norix::Irrin::Sun::makeDefault();
        if (const int status = assignAll(data, assignments)) {
            return status;
        }
        const Norix::Irrin::SunSettings settings = Norix::Irrin::Sun::read(data);
        Norix::Rgb c;
        if (sample) {
            // The sampler is a temporary that lasts for this one direction. The sample count n is
            // used only by the other two commands.
            c = Norix::SkyMap::SunSampler(settings).sample(Norix::Dir(numbers[0], numbers[1], numbers[2]));
        } else {
            c = luminance ? Norix::SkyMap::getAverageSunLuminance(settings, n)
                          : Norix::SkyMap::getTotalSunFlux(settings, n);
        }
        printTriple(c.r, c.g, c.b);
    } catch (const std::exception& error) {
        return refused(Norix::exceptionToString(error));
    }
    return 0;
}

} // namespace

// The row of nulls ends the table. The handlers reached through it parse their own arguments, so a
// change to their order of words must be repeated in these help texts.
const Verb kSkyVerbs[] = {
    {"sky", "available | max-transmittance | [PROP=VALUE]... eval DX DY DZ... | [PROP=VALUE]... radiance THETA DX DY DZ"
            " | [PROP=VALUE]... transmittance THETA DIST  (which model data files are found; the largest "
            "transmittance x y z; the sky map's colour r g b per direction, its Prague radiance or transmittance x y z)",
     &sky},
    {"sun", "solid-angle S | luminance|flux [PROP=VALUE]... N | sample [PROP=VALUE]... DX DY DZ  (the disc's solid "
            "angle; its mean radiance or total flux over N samples, r g b; the sampler's radiance r g b)",
     &sun},
    {nullptr, nullptr, nullptr},
};

} // namespace TintworkProbe
