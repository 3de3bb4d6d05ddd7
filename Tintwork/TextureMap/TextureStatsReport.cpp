// The statistics report of the loaded textures and "textureStats.csv".

#include <algorithm>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/FileSystem.h"
#include "NorixLib/io/StandardPaths.h"
#include "NorixLib/io/VirtualFileSystem.h"
#include "NorixLib/string/StringUtils.h"
#include "Tintwork/TextureMap/CacheState.h"
#include "Tintwork/TextureMap/ImageTexture.h"
#include "Tintwork/TextureMap/MipMapManager.h"

namespace Norix::MipMapManager {

int64_t getOffloadMilliseconds();
int64_t getReloadMilliseconds();

namespace {

struct TextureStatsRow {
    // Filled by getStatsRow in the order of the CSV heading: name, resolution, loaded size, total
    // size, loaded levels, total levels. The separators in the report depend on these positions.
    Stack<String> cells;
    // The plain number is kept for sorting, because the cells are already text.
    int64_t memoryUsage = 0;
};

String fmt(int64_t bytes) { return Str::getFormattedMemorySize(uint64_t(bytes)); }

} // namespace

String getStatsAndSaveReport() {
    // Declared first: the texture handles are released after the lock.
    Stack<SharedPtr<ImageTexture>> textures;
    // Held until the function returns, so the formatting and the file write below also run under
    // the cache mutex.
    std::lock_guard lock(ImageTextureCache::Detail::cacheMutex());
    textures = ImageTextureCache::Detail::collectLoadedTextures();
    Stack<TextureStatsRow> rows;
    int64_t loadedBytes = 0, totalBytes = 0;
    for (const SharedPtr<ImageTexture>& texture : textures) {
        // Invalid textures are neither listed nor counted in the two sums.
        if (!texture->isValid()) {
            continue;
        }
        TextureStatsRow row;
        texture->getStatsRow(row.cells);
        row.memoryUsage = texture->getMemoryUsage();
        loadedBytes += texture->getLevelsByteSize(false);
        totalBytes += texture->getLevelsByteSize(true);
        rows.add(std::move(row));
    }
    // Without a valid texture the answer is an empty string, no file is written, and the
    // percentage is not computed from 0 / 0.
    if (rows.isEmpty()) {
        return String();
    }
    // Heaviest first, since the report shows only the head of this list; textures of equal memory
    // use keep the order in which they were collected.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TextureStatsRow& a, const TextureStatsRow& b) { return a.memoryUsage > b.memoryUsage; });

    String report;
    // Both sums are converted to double before dividing, as an integer quotient would be 0 for a
    // partly loaded set: 256 of 1024 bytes gives 25 percent.
    report << u"Loaded mip maps size: " << fmt(loadedBytes) << u" out of " << fmt(totalBytes) << u" ("
           << Str::getFormatted(double(loadedBytes) / double(totalBytes) * 100.0, 2) << u"%)\n\n";
    report << u"The heaviest textures are:\n";
    report << u"[Name] [Resolution] [Loaded/Total size] [Loaded/Total mip map levels]\n";
    for (int32_t r = 0; r < std::min<int32_t>(5, rows.size()); ++r) {
        for (int32_t c = 0; c < rows[r].cells.size(); ++c) {
            // Cells 2 and 4 are the loaded halves of the two pairs, so a slash joins each to its
            // total: level counts 3 and 11 print as 3/11.
            report << rows[r].cells[c] << (c == 2 || c == 4 ? u"/" : u" ");
        }
        report << u"\n";
    }

    String csv;
    csv << u"Loaded mip maps size, Total mip maps size\n";
    csv << fmt(loadedBytes) << u"," << fmt(totalBytes) << u"\n";
    csv << u"Offloading time, Reloading time\n";
    csv << Str::getTime(getOffloadMilliseconds(), ':', 0) << u"," << Str::getTime(getReloadMilliseconds(), ':', 0)
        << u"\n";
    csv << u"Name, Resolution, Loaded size, Total size, Loaded levels, Total levels\n";
    // Unlike the report, which stops after five textures, the CSV lists all collected rows.
    for (const TextureStatsRow& row : rows) {
        for (const String& cell : row.cells) {
            csv << cell << u",";
        }
        csv << u"\n";
    }

    const Io::StandardPaths::Result data = Io::StandardPaths::irrinData();
    // With no data folder to write to, the report is returned without the closing note about the
    // file.
    if (!data) {
        return report;
    }
    const Io::Path file = data.value() / String(u"textureStats.csv");
    try {
        Io::writeTextFile(file, csv, Io::TextEncoding::Utf8, Io::TextOutputStream::Open::WriteByteOrderMark);
    } catch (const Exception&) {
        // A missing or unwritable folder loses the file, not the report,
        // which still names it.
    }
    report << u"\nAdditional texture statistics were dumped in this file:\n" << file.nativeStr();
    return report;
}

} // namespace Norix::MipMapManager
