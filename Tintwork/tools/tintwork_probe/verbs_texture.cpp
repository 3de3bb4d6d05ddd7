// The texture verbs: a file's texture through the cache (levels, a level's
// bytes), out-of-core levels under a folder, the statistics report, and the
// tile map's pattern checks. Each verb starts the library, holds what it
// loads only while it runs, and releases it before the library stops.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "ProbeArgs.h"
#include "StartedLibrary.h"
#include "PropertyAssignment.h"
#include "Tintwork/Startup.h"
#include "Tintwork/TextureMap/ImageTextureCache.h"
#include "Tintwork/TextureMap/MipMapManager.h"
#include "Tintwork/TextureMap/TextureMap.h"
#include "Tintwork/maps/MapEntity.h"
#include "Tintwork/maps/TilePattern.h"
#include "Verbs.h"

namespace TintworkProbe {
namespace {

// The length is passed along, so the view need not end in a null character.
Norix::String utf8(std::string_view text) { return Norix::String::fromUtf8(text.data(), int(text.size()), '?'); }

/// A library text as it is, on standard error; answers kRefused.
int failed(const Norix::String& text) {
    // Goes to standard error so that standard output carries only results.
    std::fprintf(stderr, "%s\n", text.toUtf8('?').text());
    return kRefused;
}

// Asks the cache for the file in the given colour space and returns the shared texture without
// checking it. A file that cannot be loaded shows up in isValid, which texLevels and texDump test
// before they read anything else.
Norix::SharedPtr<Norix::ImageTexture> loadTexture(std::string_view file, std::string_view space) {
    const Norix::TextureSourceHolder source =
        Norix::makeSharedPtr<Norix::FileTextureSource>(Norix::Io::Path(utf8(file)));
    return Norix::ImageTextureCache::getOrCreate(source, Norix::ColorSpaceId(utf8(space)));
}

int texLevels(std::span<char* const> args) {
    if (args.empty() || args.size() > 2) {
        return usageError("tex levels takes FILE [SPACE], got", std::to_string(args.size()) + " arguments");
    }
    // Declared before the texture, so the shared pointer is let go before the library stops.
    StartedLibrary library;
    const auto texture = loadTexture(args[0], args.size() > 1 ? std::string_view(args[1]) : "raw");
    if (!texture->isValid()) {
        return failed(texture->error());
    }
    // Nine significant digits are enough to read the same float back. The format is printed as the
    // number of its enum value.
    std::printf("format %d gamma %.9g\n", int(texture->descriptor().pixelFormat), double(texture->descriptor().gamma));
    for (const Norix::ImageTexture::MipMap& level : texture->levels()) {
        std::printf("%d %d %lld\n", level.size.x, level.size.y, static_cast<long long>(level.byteSize));
    }
    return 0;
}

// Prints one level as hexadecimal text, one line per row and two digits per byte, with nothing
// between the bytes.
int texDump(std::span<char* const> args) {
    if (args.size() < 2 || args.size() > 3) {
        return usageError("tex dump takes FILE LEVEL [SPACE], got", std::to_string(args.size()) + " arguments");
    }
    int32_t index = 0;
    // Only the lower bound can be tested here; the upper one needs levelCount, and so has to wait
    // until the texture is loaded.
    if (!parseInt32(args[1], index) || index < 0) {
        return usageError("malformed level:", args[1]);
    }
    StartedLibrary library;
    const auto texture = loadTexture(args[0], args.size() > 2 ? std::string_view(args[2]) : "raw");
    if (!texture->isValid()) {
        return failed(texture->error());
    }
    if (index >= texture->levelCount()) {
        return failed(Norix::String::fromAscii(("no level " + std::to_string(index) + " (the texture has " +
                                                std::to_string(texture->levelCount()) + ")")
                                                   .c_str()));
    }
    {
        // The reload runs under the texture's mutex and must come before level.data is read below.
        // The extra braces end the lock as soon as the reload is done.
        Norix::Mutex::Guard guard(texture->mutex());
        Norix::MipMapManager::reloadLevels(*texture, index);
    }
    const Norix::ImageTexture::MipMap& level = texture->levels()[index];
    // The row length comes from the level itself and not from the pixel format: 32 bytes at a
    // height of 2 give 16 bytes a row, printed as 32 digits.
    const int64_t rowBytes = level.byteSize / level.size.y;
    for (int32_t y = 0; y < level.size.y; ++y) {
        const uint8_t* row = level.data.data() + rowBytes * y;
        for (int64_t i = 0; i < rowBytes; ++i) {
            std::printf("%02x", row[i]);
        }
        std::printf("\n");
    }
    return 0;
}

/// getTextureInfo of a texture map on a file data source (an empty name: no source).
int texInfo(std::span<char* const> args) {
    if (args.size() != 1) {
        return usageError("tex info takes FILE, got", std::to_string(args.size()) + " arguments");
    }
    StartedLibrary library;
    const Norix::EntityHolder<Norix::TextureMap> map = Norix::TextureMap::makeNew();
    // Written to the map's data before getTextureInfo is asked, since the answer is about this
    // source.
    Norix::MapEntity::write(*map->getData(), u"imageSource", makeFileDataSource(args[0]));
    const auto info = map->getTextureInfo();
    if (!info) {
        return failed(info.error());
    }
    std::printf("%d %d %.9g %s\n", info->resolution.x, info->resolution.y, double(info->gamma),
                info->path.toUtf8('?').text());
    return 0;
}

// subspan(1) drops the subcommand, so in each handler args[0] is the first real argument. The test
// for empty comes first in each line because args[0] must not be read without it.
int tex(std::span<char* const> args) {
    if (!args.empty() && std::strcmp(args[0], "levels") == 0) return texLevels(args.subspan(1));
    if (!args.empty() && std::strcmp(args[0], "dump") == 0) return texDump(args.subspan(1));
    if (!args.empty() && std::strcmp(args[0], "info") == 0) return texInfo(args.subspan(1));
    return usageError("tex takes levels, dump or info, got", args.empty() ? "" : args[0]);
}

/// Every file below the folder as "RELATIVE-PATH SIZE", sorted.
void listFiles(const std::filesystem::path& folder) {
    // Collected and sorted first because the order of a directory walk is unspecified, and the
    // output should not depend on it.
    std::vector<std::string> lines;
    std::error_code error;
    // The error_code forms do not throw for file system errors. A folder that cannot be opened
    // sets error at once and nothing is listed; an error on the way ends the walk, and the lines
    // found so far are still printed.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // is_regular_file follows links, so a link to a file would pass it; the second test leaves
        // such links out.
        if (it->is_regular_file(error) && !it->is_symlink(error)) {
            lines.push_back(it->path().lexically_relative(folder).string() + " " + std::to_string(it->file_size(error)));
        }
    }
    std::sort(lines.begin(), lines.end());
    for (const std::string& line : lines) {
        std::printf("%s\n", line.c_str());
    }
}

// Options and files may come in any order, as all arguments are read before anything is done. Then
// the cache settings are applied, the files loaded and, with --list, the folder listed.
int ooc(std::span<char* const> args) {
    // Left unset when the option is absent: without --dir the library's default folder is used,
    // and the two numbers are passed on as unset and not as zero.
    Norix::Optional<std::string> dir;
    Norix::Optional<float> gib, freePercent;
    bool enable = true, list = false;
    std::vector<std::string_view> files;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        const bool hasValue = i + 1 < args.size();
        float value = 0;
        if (arg == "--dir" || arg == "--gib" || arg == "--free") {
            if (!hasValue) return missingValue(arg);
            // Steps over the value, so the loop does not take it for a file or an option. Whatever
            // follows is accepted as the value, even text that starts with "--".
            const std::string_view given = args[++i];
            if (arg == "--dir") {
                dir = std::string(given);
            } else if (!parseFloat(given, value)) {
                return malformedNumber(arg, given, "a number");
            } else {
                (arg == "--gib" ? gib : freePercent) = value;
            }
        } else if (arg == "--off") {
            enable = false;
        } else if (arg == "--list") {
            list = true;
        } else if (arg.starts_with("--")) {
            // Only a leading "--" marks an option; an argument such as "-x" is taken as a file
            // name.
            return unknownOption(arg);
        } else {
            files.push_back(arg);
        }
    }
    StartedLibrary library;
    const Norix::Io::Path folder =
        dir ? Norix::Io::Path(utf8(*dir)) : Norix::MipMapManager::getDefaultOffloadDirectory();
    // Has to come before the textures are loaded, so that they are loaded under the new settings.
    // A refusal is printed as a line of the normal output and does not end the verb: the files are
    // still loaded and the folder still listed.
    const auto updated = Norix::MipMapManager::updateCache(enable, gib, freePercent, folder);
    if (!updated) {
        std::printf("error %s\n", updated.error().toUtf8('?').text());
    }
    // Keeps the textures referenced until the verb returns, so the listing below shows the folder
    // while they are still in use.
    std::vector<Norix::SharedPtr<Norix::ImageTexture>> held;
    for (const std::string_view file : files) {
        held.push_back(loadTexture(file, "raw"));
    }
    if (list) {
        listFiles(std::filesystem::path(folder.genericStr().toStdString()));
    }
    return 0;
}

int stats(std::span<char* const> args) {
    StartedLibrary library;
    // The references must last until the report has been made, as it is meant to cover these
    // textures. They are released before the library, which is declared first.
    std::vector<Norix::SharedPtr<Norix::ImageTexture>> held;
    for (const char* file : args) {
        held.push_back(loadTexture(file, "raw"));
    }
    const Norix::String report = Norix::MipMapManager::getStatsAndSaveReport();
    if (!report.isEmpty()) {
        std::printf("%s\n", report.toUtf8('?').text());
    }
    return 0;
}

// The position of a name is cast straight to PatternType, so the order here must match that enum;
// a name added or moved on one side alone would select the wrong pattern.
constexpr const char* kPatternTypeNames[] = {
    "StretcherBond", "StackBond",   "FlemishStretcherBond", "CommonBond",       "FlemishBond",    "MonkBond",
    "FlemishGardenWallBond", "EnglishBond", "EnglishCrossBond", "DoubleEnglishCrossBond", "CustomPattern",
};

int tile(std::span<char* const> args) {
    const std::string_view what = args.empty() ? "" : args[0];
    if (what == "parse") {
        // Subtracting one cannot wrap below zero, because what can equal "parse" only if args[0]
        // exists. The same holds for gaps below.
        if (args.size() != 2) return usageError("tile parse takes TEXT, got", std::to_string(args.size() - 1) + " arguments");
        StartedLibrary library;
        // Only success or failure is reported; the parsed pattern itself is not printed.
        const auto parsed = Norix::TileMapPatterns::parsePatternString(utf8(args[1]));
        if (!parsed) {
            return failed(parsed.error());
        }
        std::printf("ok\n");
        return 0;
    }
    if (what == "gaps") {
        if (args.size() < 2 || args.size() > 3) {
            return usageError("tile gaps takes TYPE [CUSTOM], got", std::to_string(args.size() - 1) + " arguments");
        }
        // Converting to string_view compares the characters; comparing two char pointers would
        // compare addresses.
        const auto* found = std::find_if(std::begin(kPatternTypeNames), std::end(kPatternTypeNames),
                                         [&](const char* name) { return args[1] == std::string_view(name); });
        if (found == std::end(kPatternTypeNames)) return usageError("unknown pattern type", args[1]);
        StartedLibrary library;
        // The distance from the start of the table is the enum value, so "StackBond" gives 1.
        // Without CUSTOM an empty string is passed, whatever the type.
        const Norix::Vector2 gaps = Norix::TileMapPatterns::getGapCount(
            Norix::PatternType(found - std::begin(kPatternTypeNames)), args.size() > 2 ? utf8(args[2]) : Norix::String());
        const float values[2] = {gaps.x, gaps.y};
        printFloats(values, 2);
        return 0;
    }
    return usageError("tile takes gaps or parse, got", what);
}

} // namespace

// The row of nulls ends the table, and a new verb has to be added above it.
const Verb kTextureVerbs[] = {
    {"tex", "levels FILE [SPACE] | dump FILE LEVEL [SPACE] | info FILE   a file's texture through the cache (SPACE \"raw\"); a texture map's getTextureInfo", tex},
    {"ooc", "[--dir D] [--gib X] [--free P] [--off] FILE... --list   out-of-core levels, then the files under D", ooc},
    {"stats", "FILE...   the statistics report with those textures loaded", stats},
    {"tile", "gaps TYPE [CUSTOM] | parse TEXT   the tile map's pattern extent and pattern check", tile},
    {nullptr, nullptr, nullptr},
};

} // namespace TintworkProbe
