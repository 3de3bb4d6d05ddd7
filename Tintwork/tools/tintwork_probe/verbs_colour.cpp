// The colour verbs: a LUT file mapped or unmapped, conversions of the
// built-in colour-space manager, and the OpenColorIO-backed manager.

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "NorixLib/io/Path.h"
#include "ProbeArgs.h"
#include "StartedLibrary.h"
#include "Tintwork/Startup.h"
#include "NorixLib/common/Exception.h"
#include "Tintwork/colorManagement/BuiltInColorSpaceManager.h"
#include "Tintwork/colorManagement/OcioColorSpaceManager.h"
#include "Tintwork/colorMappingOperators/Lut.h"
#include "Verbs.h"

namespace TintworkProbe {
namespace {

// Reads exactly three arguments without checking the count, so callers check it first. A failure
// part of the way through leaves the earlier lanes already written, which is harmless because
// callers then give up on the colour. The fourth lane is not touched.
bool parseColour(std::span<char* const> args, Norix::Rgb& out) {
    return parseFloat(args[0], out.r) && parseFloat(args[1], out.g) && parseFloat(args[2], out.b);
}

void printColour(const Norix::Rgb& c) {
    const float values[3] = {c.r, c.g, c.b};
    printFloats(values, 3);
}

Norix::String utf8(const char* text) { return Norix::String::fromUtf8(text, '?'); }

// Parses every argument but the file before starting the library, so a malformed number ends with
// a usage error and no output.
int lut(std::span<char* const> args) {
    if (args.size() != 8) {
        return usageError("lut takes FILE FLAGS GAMMA OPACITY map|unmap R G B, got", std::to_string(args.size()) + " arguments");
    }
    // Read as a signed number and passed on as raw bits: -1 sets all 32 of them.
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
    // The result code is printed, not acted on: the colour is mapped whatever it says and the
    // status is 0, so a caller has to read this line to learn how loading went.
    std::printf("result %d\n", int(result));
    printColour(direction == "map" ? table.map(colour) : table.unmap(colour));
    return 0;
}

// Uses a local manager and, unlike lut and ocio, holds no StartedLibrary. An exception from the
// lookup or the conversion becomes a refusal with the library's message.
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

/// The configuration cannot make what was asked: the manager answered (and
/// the probe printed) the identity, and the library's warning said why.
int answeredIdentity(const std::string& asked) {
    // Goes to standard error, so standard output holds just the colour; the status is what tells a
    // script that the colour did not come from the transform it asked for.
    std::fprintf(stderr, "tintwork_probe: the configuration cannot make %s; the manager answers the identity\n",
                 asked.c_str());
    return kRefused;
}

int ocioNames(const Norix::OcioColorSpaceManager& manager) {
    // The lines carry no labels, so a reader tells the spaces apart by this order.
    for (Norix::ColorSpace space : {Norix::ColorSpace::Srgb, Norix::ColorSpace::WideRgb, Norix::ColorSpace::AcesCg}) {
        std::printf("%s\n", manager.getLinearColorSpaceName(space).getName().toUtf8('?').text());
    }
    return 0;
}

int ocio(std::span<char* const> args) {
    if (args.size() < 2) {
        return usageError("ocio takes CONFIG names|convert|view ..., got", std::to_string(args.size()) + " arguments");
    }
    const std::string_view action = args[1];
    // Counts include CONFIG and the action: convert adds FROM TO R G B to make 7, view adds VIEW
    // DISPLAY SPACE R G B to make 8. Zero marks an unknown action, which is reported apart from a
    // wrong count.
    const size_t expected = action == "names" ? 2 : action == "convert" ? 7 : action == "view" ? 8 : 0;
    if (expected == 0) return usageError("expected names, convert or view, got", action);
    if (args.size() != expected) {
        return usageError("wrong number of arguments for ocio", action);
    }
    Norix::Rgb colour{0, 0, 0, 1};
    // The colour is the last three arguments in both actions: from index 4 for convert and from
    // index 5 for view. names has none and skips this.
    if (expected > 2 && !parseColour(args.subspan(expected - 3), colour)) {
        return usageError("malformed colour:", args[expected - 3]);
    }
    StartedLibrary library;
    try {
        // Built inside the try, so a configuration that makes the constructor throw is refused. It
        // is also destroyed before the library stops.
        const Norix::OcioColorSpaceManager manager(Norix::Io::Path(utf8(args[0])));
        if (action == "names") {
            return ocioNames(manager);
        }
        if (action == "convert") {
            // Kept as named values because they are compared with the transform's own spaces after
            // the lookup.
            const Norix::ColorSpaceId from(utf8(args[2])), to(utf8(args[3]));
            const auto transform = manager.getTransform(from, to);
            // Printed before the check below, so a fallback still shows its colour and differs in
            // the message and the status.
            printColour(transform->forward(colour));
            // The manager's fallback names neither space.
            if (transform->sourceSpace != from || transform->targetSpace != to) {
                return answeredIdentity("the transform from \"" + std::string(args[2]) + "\" to \"" +
                                        std::string(args[3]) + "\"");
            }
            return 0;
        }
        const Norix::ColorSpaceId viewName(utf8(args[2])), display(utf8(args[3])), space(utf8(args[4]));
        // A plain pointer that is not freed here and is used only while the manager is alive.
        const Norix::IViewTransform* view = manager.getDisplayViewTransform(viewName, display, space);
        printColour(view->apply(colour));
        // One name that differs is enough to show that the manager answered with something other
        // than the requested view.
        if (view->view != viewName || view->display != display || view->colorSpace != space) {
            return answeredIdentity("the view \"" + std::string(args[2]) + "\" of display \"" + std::string(args[3]) +
                                    "\" from \"" + std::string(args[4]) + "\"");
        }
        return 0;
    } catch (const Norix::Exception& e) {
        return refused(e.whatString());
    }
}

} // namespace

// Each function checks its own argument count, since main passes on whatever follows the verb.
const Verb kColourVerbs[] = {
    {"lut", "FILE FLAGS GAMMA OPACITY map|unmap R G B   a LUT file applied to one colour", lut},
    {"convert", "FROM TO R G B   the built-in manager's transform between two spaces", convert},
    {"ocio", "CONFIG names | convert FROM TO R G B | view VIEW DISPLAY SPACE R G B   the OpenColorIO-backed manager", ocio},
    {nullptr, nullptr, nullptr},
};

} // namespace TintworkProbe
