// The hash verb: a Randomization's getHash over the host's shade context.

#include <getopt.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ProbeArgs.h"
#include "Tintwork/Randomization.h"
#include "Verbs.h"
#include "zuno/shade/HostShadeContext.h"

namespace TintworkProbe {
namespace {

// Writes the lowest byte first whatever the machine's byte order: 0x0102 with a count of 4 gives
// 02 01 00 00. Higher bytes that do not fit are dropped, and count must not exceed 8, as a shift
// by 64 bits is undefined.
std::vector<uint8_t> littleEndian(uint64_t value, size_t count) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = uint8_t(value >> (8 * i));
    }
    return bytes;
}

// Numbered from 1 so that no code equals the 0 or -1 of getopt_long; all stay below ':' and '?',
// its two error codes.
enum Option { kSeed = 1, kContextType, kMaterial, kPersistentId, kGBufferId, kId };

int hash(std::span<char* const> args) {
    static const option kOptions[] = {
        {"seed", required_argument, nullptr, kSeed},
        {"context-type", required_argument, nullptr, kContextType},
        {"material", required_argument, nullptr, kMaterial},
        {"persistent-id", required_argument, nullptr, kPersistentId},
        {"gbuffer-id", required_argument, nullptr, kGBufferId},
        {"id", required_argument, nullptr, kId},
        {nullptr, 0, nullptr, 0},
    };
    // getopt_long takes element 0 for the program name and starts at 1, so a name goes in front.
    // The closing null mirrors the argv of main and is left out of the count by the "size() - 1"
    // below.
    std::vector<char*> argv{const_cast<char*>("hash")};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(nullptr);

    Norix::RandomizationEvaluator randomization;
    Zuno::HostShadeContext context;
    context.setContextType(Norix::IShadeContext::kSurfaceHit);
    // Zero makes glibc start a new scan and forget earlier state, and opterr = 0 silences its own
    // messages, as the verb prints its own. The leading ':' in the option string makes a missing
    // value come back as ':' and not as '?'.
    optind = 0;
    opterr = 0;
    for (int code; (code = getopt_long(int(argv.size() - 1), argv.data(), ":", kOptions, nullptr)) != -1;) {
        // The element read last: "5" for "--seed 5", but the option itself when its value is
        // missing or the long option is unknown, which are the cases that use it.
        const char* given = argv[optind - 1];
        // optarg is null when there is no value, and a string_view must not be built from a null
        // pointer.
        const std::string_view value = optarg != nullptr ? optarg : "";
        switch (code) {
        case kSeed:
            if (!parseInt32(value, randomization.seed))
                return malformedNumber("--seed", value, "an integer from -2147483648 to 2147483647");
            break;
        case kContextType: {
            int32_t type = 0;
            if (!parseInt32(value, type) || type < 0 || type > 255)
                return malformedNumber("--context-type", value, "an integer 0-255");
            context.setContextType(uint8_t(type));
            break;
        }
        case kMaterial:
            context.setMaterialName(Norix::String::fromUtf8(optarg, '?'));
            break;
        case kPersistentId: {
            uint64_t id = 0;
            if (!parseUint64(value, id))
                return malformedNumber("--persistent-id", value, "an integer 0-18446744073709551615, or 0x hexadecimal");
            context.setUserProperty(Norix::kPersistentIdProperty, littleEndian(id, 8));
            break;
        }
        case kGBufferId: {
            uint64_t id = 0;
            // The limit keeps the value within the 4 bytes stored below, where littleEndian would
            // silently cut off the rest.
            if (!parseUint64(value, id) || id > 0xFFFFFFFFull)
                return malformedNumber("--gbuffer-id", value, "an integer 0-4294967295, or 0x hexadecimal");
            context.setUserProperty(Norix::kGBufferIdProperty, littleEndian(id, 4));
            break;
        }
        case kId: {
            // "4=17" splits at index 1 into kind 4 and id 17. The test for npos has to come first,
            // before either half is parsed.
            const size_t equals = value.find('=');
            int32_t kind = 0;
            uint64_t id = 0;
            if (equals == std::string_view::npos || !parseInt32(value.substr(0, equals), kind) ||
                !parseUint64(value.substr(equals + 1), id))
                return malformedValue("--id", value, "KIND=V, KIND a 32-bit integer, V 0-18446744073709551615");
            context.setIdentifier(kind, id);
            break;
        }
        case ':':
            return missingValue(std::string_view(given).substr(0, std::string_view(given).find('=')));
        default:
            return unknownOption(given);
        }
    }
    // getopt_long moves plain arguments behind the options, so from optind on there are only keys.
    // Naming any key first clears the evaluator's flags, so that just the named ones count; with
    // no key its initial flags stay.
    if (optind < int(argv.size() - 1)) {
        randomization.clearFlags();
    }
    for (int i = optind; i < int(argv.size() - 1); ++i) {
        bool* flag = randomization.flagByKey(argv[i]);
        if (flag == nullptr) {
            return usageError("unknown Randomization key", argv[i]);
        }
        *flag = true;
    }
    // A hash is printed with all 16 hexadecimal digits, leading zeros included; a result without a
    // value prints "empty" and still returns 0.
    const Norix::Optional<uint64_t> result = randomization.getHash(context);
    if (result) {
        std::printf("0x%016llx\n", static_cast<unsigned long long>(*result));
    } else {
        std::printf("empty\n");
    }
    return 0;
}

} // namespace

const Verb kHashVerbs[] = {
    {"hash",
     "[--seed S] [--context-type N (0-255)] [--material NAME] [--persistent-id V] [--gbuffer-id V (0-4294967295)]\n"
     "       [--id KIND=V]... [KEY...]   (S a 32-bit integer; V decimal or 0x hexadecimal)",
     &hash},
    {nullptr, nullptr, nullptr},
};

} // namespace TintworkProbe
