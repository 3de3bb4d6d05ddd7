// The colour verbs: a LUT file mapped or unmapped, conversions of the
// built-in colour-space manager, and the OpenColorIO-backed manager.

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "NorixLib/io/Path.h"
#include "ProbeArgs.h"
#include "Tintwork/Startup.h"
#include "NorixLib/common/Exception.h"
#include "Tintwork/colorManagement/BuiltInColorSpaceManager.h"
#include "Tintwork/colorMappingOperators/Lut.h"
#include "Verbs.h"

namespace TintworkProbe {
namespace {

/// The library started for the verb's duration (the scheduler builds inverses).
class StartedLibrary {
public:
    StartedLibrary() { Norix::Tintwork::startup(); }
    ~StartedLibrary() { Norix::Tintwork::shutdown(); }
};

bool parseColour(std::span<char* const> args, Norix::Rgb& out) {
    return parseFloat(args[0], out.r) && parseFloat(args[1], out.g) && parseFloat(args[2], out.b);
}

void printColour(const Norix::Rgb& c) {
    const float values[3] = {c.r, c.g, c.b};
    printFloats(values, 3);
}

Norix::String utf8(const char* text) { return Norix::String::fromUtf8(text, '?'); }

int lut(std::span<char* const> args) {
    if (args.size() != 8) {
        return usageError("lut takes FILE FLAGS GAMMA OPACITY map|unmap R G B, got", std::to_string(args.size()) + " arguments");
    }
    int32_t flags = 0;
    float gamma = 0, opacity = 0;
    if (!parseInt32(args[1], flags)) return usageError("malformed number for FLAGS:", args[1]);
    if (!parseFloat(args[2], gamma)) return usageError("malformed number for GAMMA:", args[2]);
    if (!parseFloat(args[3], opacity)) return usageError("malformed number for OPACITY:", args[3]);
    const std::string_view direction = args[4];
    if (direction != "map" && direction != "unmap") return usageError("expected map or unmap, got", direction);
    Norix::Rgb colour;
    if (!parseColour(args.subspan(5), colour)) return usageError("malformed colour:", args[5]);

    StartedLibrary library;
    Norix::Lut table;
    const Norix::Lut::Result result =
        table.initialize(Norix::Io::Path(utf8(args[0])), opacity,
                         Norix::Flags<Norix::Lut::Params>::fromRaw(uint32_t(flags)), gamma, {});
    std::printf("result %d\n", int(result));
    printColour(direction == "map" ? table.map(colour) : table.unmap(colour));
    return 0;
}

int convert(std::span<char* const> args) {
    if (args.size() != 5) {
        return usageError("convert takes FROM TO R G B, got", std::to_string(args.size()) + " arguments");
    }
    Norix::Rgb colour;
    if (!parseColour(args.subspan(2), colour)) return usageError("malformed colour:", args[2]);
    const Norix::BuiltInColorSpaceManager manager;
    try {
        const auto transform = manager.getTransform(Norix::ColorSpaceId(utf8(args[0])), Norix::ColorSpaceId(utf8(args[1])));
        printColour(transform->forward(colour));
    } catch (const Norix::Exception& e) {
        return refused(e.whatString());
    }
    return 0;
}

} // namespace

const Verb kColourVerbs[] = {
    {"lut", "FILE FLAGS GAMMA OPACITY map|unmap R G B   a LUT file applied to one colour", lut},
    {"convert", "FROM TO R G B   the built-in manager's transform between two spaces", convert},
    {nullptr, nullptr, nullptr},
};

} // namespace TintworkProbe
