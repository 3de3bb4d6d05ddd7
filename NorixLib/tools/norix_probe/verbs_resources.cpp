// Verbs of the files-and-resources layer: path-resolve (the relative and
// absolute path resolvers on a base folder) and assets (an asset collector
// copying files into a target folder under the names given).

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/AssetCollector.h"
#include "NorixLib/io/FileSystem.h"
#include "NorixLib/io/PathResolvers.h"
#include "ProbeOutput.h"
#include "Verbs.h"

namespace NorixProbe {
namespace {

using Norix::Optional;
using Norix::String;
using Norix::Io::Path;

Path pathOf(const char* text) { return Path(fromUtf8(text)); }

// Prints each PATH as resolved against BASE, one per line and in argument order. BASE with no PATH
// after it is accepted and prints nothing.
int pathResolveVerb(std::span<char* const> args) {
    constexpr const char* kUsage = "path-resolve relative|absolute BASE PATH...";
    if (args.size() < 2) return usageError(kUsage);
    // Held as std::string so that the comparisons below compare text, not pointers.
    const std::string mode = args[0];
    if (mode != "relative" && mode != "absolute") return usageError(kUsage);
    const Path base = pathOf(args[1]);
    Norix::Io::RelativePathResolver relative(base);
    Norix::Io::AbsolutePathResolver absolute(base);
    // The two resolvers have different types, so one side is cast to the interface to give the
    // conditional a common type. The reference binds to a local object, which is why both are
    // built although one is used.
    Norix::Io::IPathResolver& resolver =
        mode == "relative" ? static_cast<Norix::Io::IPathResolver&>(relative) : absolute;
    for (size_t i = 2; i < args.size(); ++i) {
        printLine(resolver.resolvePath(pathOf(args[i])).genericStr());
    }
    return 0;
}

// Reads all the pairs before it copies anything, so a malformed last argument leaves the target
// untouched.
int assetsVerb(std::span<char* const> args) {
    constexpr const char* kUsage = "assets TARGET SOURCE=NAME...";
    if (args.empty()) return usageError(kUsage);
    std::vector<std::pair<Path, String>> pairs;
    for (size_t i = 1; i < args.size(); ++i) {
        // Splits at the last '=', so a source path may contain that sign but a name may not:
        // "a=b.png=c.png" gives the source "a=b.png" and the name "c.png".
        const char* split = std::strrchr(args[i], '=');
        if (split == nullptr) return usageError(kUsage);
        pairs.emplace_back(Path(String::fromUtf8(args[i], int(split - args[i]), '?')), fromUtf8(split + 1));
    }
    Norix::Io::AssetCollector collector(
        pathOf(args[0]),
        [&pairs](const Path& source) -> Optional<Path> {
            for (const auto& [from, name] : pairs) {
                // The given path is normalized before it is compared with the collector's source.
                // The first match wins, so a source listed twice gets its first name. An empty
                // name, as in "a.png=", gives the same empty result as an unknown source.
                if (from.normalized() == source) {
                    return name.isEmpty() ? Optional<Path>() : Optional<Path>(Path(name));
                }
            }
            return {};
        },
        [](const Path& source, const Path& destination) {
            // NAME may contain folders, so the destination's parent is created before the copy.
            Norix::Io::createDirs(destination.parentDirectory());
            return Norix::Io::copyFile(source, destination);
        });
    try {
        // An exception ends the loop; the paths resolved before it have already been printed.
        for (const auto& entry : pairs) printLine(collector.resolvePath(entry.first).genericStr());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", Norix::exceptionToString(e).toStdString().c_str());
        return 1;
    }
    return 0;
}

} // namespace

const Verb kResourcesVerbs[] = {
    {"path-resolve", "relative|absolute BASE PATH...", pathResolveVerb},
    {"assets", "TARGET SOURCE=NAME...", assetsVerb},
    {nullptr, nullptr, nullptr},
};

} // namespace NorixProbe
