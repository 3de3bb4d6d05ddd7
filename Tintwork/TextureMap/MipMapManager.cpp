// The manager's state, the budget, folders and their clean-up, settings
// updates and the statistics report. cacheMutex (CacheState.h) guards the
// folder and the budget.

#include "Tintwork/TextureMap/MipMapManager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "NorixLib/common/Diagnostics.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/io/FileSystem.h"
#include "NorixLib/io/StandardPaths.h"
#include "NorixLib/io/VirtualFileSystem.h"
#include "NorixLib/platform/Uuid.h"
#include "NorixLib/string/StringUtils.h"
#include "NorixLib/thread/Mutex.h"
#include "Tintwork/ReclaimedAtUnload.h"
#include "Tintwork/TextureMap/CacheState.h"
#include "Tintwork/TextureMap/DecimalText.h"
#include "Tintwork/TextureMap/ImageTexture.h"
#include "Tintwork/platform/OffloadFiles.h"

namespace Norix::MipMapManager {
namespace {

namespace Files = Tintwork::Platform;

constexpr std::string_view kOutOfCoreFolderPrefix = "Irrin_Out_Of_Core_Texture_";
constexpr std::string_view kLevelFilePrefix = "Irrin_Mip_Map_";
constexpr std::string_view kLevelFileExtension = ".data";

// The folder, limit and byte count are plain fields that need cacheMutex. The two time totals are
// atomic, so they can be added to while only a texture's mutex is held.
struct ManagerGlobals {
    Io::Path offloadDirectory = getDefaultOffloadDirectory();
    std::string processIdText = Detail::decimalText(getThisProcessPid());
    int64_t offloadLimit = 0;
    int64_t offloadedBytes = 0;
    std::atomic<int64_t> offloadMilliseconds{0};
    std::atomic<int64_t> reloadMilliseconds{0};
};

Tintwork::Detail::ReclaimedAtUnload<ManagerGlobals> g_globals;

ManagerGlobals& globals() { return g_globals.get(); }

std::string native(const Io::Path& path) { return path.genericStr().toStdString(); }
String text(std::string_view ascii) { return String::fromAscii(ascii.data(), int(ascii.size())); }

/// A float byte count as int64: NaN and values below 1 give 0, values
/// beyond the range the largest int64.
int64_t clampToInt64(float value) {
    // Written as a negated comparison so that NaN, which fails every ordering test, lands here
    // too.
    if (!(value > 0.0f)) {
        return 0;
    }
    // The literal is 2^63 as a float. Converting that or more to int64 is undefined, so it is
    // caught before the cast.
    if (value >= 9.2233720368547758e18f) {
        return std::numeric_limits<int64_t>::max();
    }
    return int64_t(value);
}

// The length test keeps prefix and extension from overlapping. What stands between them is not
// checked, so "Irrin_Mip_Map_.data" passes as well.
bool isLevelFileName(const std::string& name) {
    return name.size() >= kLevelFilePrefix.size() + kLevelFileExtension.size() && name.starts_with(kLevelFilePrefix) &&
           name.ends_with(kLevelFileExtension);
}

/// Whether the text is the id of a running process, spelled as a process id
/// is written (processIdText): one with an entry in /proc.
bool isRunningProcess(const std::string& pidText) {
    // Ten digits hold the largest 32-bit id, 4294967295, and also keep stoull from throwing on
    // overflow.
    if (pidText.empty() || pidText.size() > 10 || !std::all_of(pidText.begin(), pidText.end(), ::isdigit)) {
        return false;
    }
    const uint64_t pid = std::stoull(pidText);
    // Converting back and comparing rejects other spellings of a number: "0042" parses to 42 but
    // prints as "42", so it does not count as a running process.
    return pid <= 0xffffffffull && Detail::decimalText(int64_t(pid)) == pidText &&
           Files::processIsRunning(uint32_t(pid));
}

void reloadAll(ImageTexture& texture) {
    Mutex::Guard guard(texture.mutex());
    reloadLevels(texture, 0);
}

} // namespace

Io::Path getDefaultOffloadDirectory() {
    const Io::StandardPaths::Result temporary = Io::StandardPaths::temporary();
    const Io::Path base = temporary ? temporary.value() : Io::Path(String(u"/tmp"));
    return base / String(u"IrrinRenderer/ImageTextureCache");
}

Io::Path getOffloadDirectory() {
    std::lock_guard lock(ImageTextureCache::Detail::cacheMutex());
    return globals().offloadDirectory;
}

// Gives, for process 4242 and id "ab", the folder Irrin_Out_Of_Core_Texture_4242_ab. Without an
// explicit folder this goes through getOffloadDirectory and so takes cacheMutex.
// removeStaleOutOfCoreFiles parses this name, so the two have to change together.
Io::Path getOutOfCoreFolder(const String& offloadId, const Optional<Io::Path>& folder) {
    const Io::Path base = folder ? *folder : getOffloadDirectory();
    return base / (text(kOutOfCoreFolderPrefix) + StringView(text(globals().processIdText)) + StringView(u"_") +
                   StringView(offloadId));
}

Io::Path getLevelFilePath(const Io::Path& textureFolder, int32_t level) {
    return textureFolder /
           text(std::string(kLevelFilePrefix) + Detail::decimalText(level) + std::string(kLevelFileExtension));
}

// Tells whether paging is on at all: a limit of 0 means off, and an unbounded setting is stored as
// the largest int64, which also answers true.
bool isOffloadLimited() {
    std::lock_guard lock(ImageTextureCache::Detail::cacheMutex());
    return globals().offloadLimit > 0;
}

// Check and addition happen under one lock, so two textures cannot both be granted the same
// remaining bytes. A grant has to be handed back through releaseOffloadSpace when the write fails
// or the level returns to memory.
bool tryReserveOffloadSpace(int64_t bytes) {
    std::lock_guard lock(ImageTextureCache::Detail::cacheMutex());
    ManagerGlobals& g = globals();
    // Comparing the remainder avoids the overflow that offloadedBytes + bytes could cause near the
    // largest int64. After the limit was lowered the remainder can be negative, which refuses any
    // request.
    if (bytes < 0 || g.offloadLimit - g.offloadedBytes < bytes) {
        return false;
    }
    g.offloadedBytes += bytes;
    return true;
}

void releaseOffloadSpace(int64_t bytes) {
    std::lock_guard lock(ImageTextureCache::Detail::cacheMutex());
    ManagerGlobals& g = globals();
    // Negative amounts count as 0 and the total stops at 0, so a surplus release cannot create
    // budget.
    g.offloadedBytes = std::max<int64_t>(0, g.offloadedBytes - std::max<int64_t>(0, bytes));
}

int64_t getOffloadedBytes() {
    std::lock_guard lock(ImageTextureCache::Detail::cacheMutex());
    return globals().offloadedBytes;
}

void addOffloadTime(int64_t milliseconds) { globals().offloadMilliseconds.fetch_add(milliseconds); }
void addReloadTime(int64_t milliseconds) { globals().reloadMilliseconds.fetch_add(milliseconds); }

int64_t getOffloadMilliseconds() { return globals().offloadMilliseconds.load(); }
int64_t getReloadMilliseconds() { return globals().reloadMilliseconds.load(); }

void resetStats() {
    globals().offloadMilliseconds.store(0);
    globals().reloadMilliseconds.store(0);
}

// Deletes by name pattern rather than emptying the folder, so foreign files in it survive. It
// takes no lock itself, which lets removeStaleOutOfCoreFiles call it with cacheMutex held.
void removeOffloadFile(const Io::Path& textureFolder) {
    const std::string folder = native(textureFolder);
    if (!Files::isOwnedFolder(folder)) {
        return;
    }
    for (const std::string& name : Files::listFolder(folder)) {
        if (isLevelFileName(name)) {
            Files::removeEntry(folder + "/" + name);
        }
    }
    Files::removeFolder(folder);
}

// Folders of this very process are removed too, so levels still paged out under the current folder
// have to be read back before this runs.
void removeStaleOutOfCoreFiles() {
    std::lock_guard lock(ImageTextureCache::Detail::cacheMutex());
    const ManagerGlobals& g = globals();
    const std::string directory = native(g.offloadDirectory);
    if (!Files::isOwnedFolder(directory)) {
        return;
    }
    for (const std::string& name : Files::listFolder(directory)) {
        if (!name.starts_with(kOutOfCoreFolderPrefix)) {
            continue;
        }
        // Only this user's own folders, never a link or another's folder.
        const std::string path = directory + "/" + name;
        if (!Files::isOwnedFolder(path)) {
            continue;
        }
        const std::string rest = name.substr(kOutOfCoreFolderPrefix.size());
        // For "4242_ab" the id is "4242". A name without the second underscore has no owner to
        // look up and is treated as stale.
        const size_t separator = rest.find('_');
        const std::string pid = rest.substr(0, separator);
        if (separator == std::string::npos || pid == g.processIdText || !isRunningProcess(pid)) {
            removeOffloadFile(Io::Path(String::fromUtf8(path.c_str(), '?')));
        }
    }
}

bool canStoreFilesIn(const Io::Path& folder) {
    const std::string path = native(folder);
    if (folder.genericStr().isEmpty() || !Files::makePrivateFolder(path)) {
        return false;
    }
    // Tries a real file creation, since a folder can exist and still refuse new files. The random
    // name avoids clashing with a file already there.
    const std::string probe = path + "/" + generateUuidAsString().toStdString() + std::string(kLevelFileExtension);
    if (!Files::writeNewFile(probe, nullptr, 0)) {
        return false;
    }
    Files::removeEntry(probe);
    return true;
}

// Moves the paged-out levels by reading them back from the old folder and, with `reoffload`,
// writing them to the new one. The stored folder changes last, because reloadLevels finds its
// files through it.
void setOffloadDirectory(bool reoffload, const Io::Path& folder) {
    Stack<SharedPtr<ImageTexture>> textures;
    {
        std::lock_guard lock(ImageTextureCache::Detail::cacheMutex());
        if (folder == globals().offloadDirectory) {
            return;
        }
        // The list is collected under cacheMutex but worked on after its release: paging takes
        // cacheMutex while a texture's mutex is held, and taking them in the opposite order here
        // could deadlock.
        textures = ImageTextureCache::Detail::collectLoadedTextures();
    }
    Files::makePrivateFolder(native(folder));
    for (const SharedPtr<ImageTexture>& texture : textures) {
        reloadAll(*texture);
        if (reoffload) {
            Mutex::Guard guard(texture->mutex());
            // The new folder is passed explicitly because the stored one is still the old.
            offloadLevels(*texture, folder);
        }
    }
    // Has to run before the stored folder changes: it then clears the folder being left, whereas
    // afterwards it would delete the level files just written to the new one.
    removeStaleOutOfCoreFiles();
    std::lock_guard lock(ImageTextureCache::Detail::cacheMutex());
    globals().offloadDirectory = folder;
}

int64_t computeOffloadLimit(bool enable, Optional<float> maxSizeGiB, Optional<float> minFreeDiskPercent,
                            const Io::Path& folder) {
    if (!enable) {
        return 0;
    }
    // Without either setting the limit stays at the largest int64, meaning paging without a cap.
    int64_t limit = std::numeric_limits<int64_t>::max();
    if (maxSizeGiB) {
        // 1.5 GiB gives 1610612736 bytes; NaN or a negative size gives 0.
        limit = clampToInt64(*maxSizeGiB * 1073741824.0f);
    }
    if (minFreeDiskPercent) {
        if (std::isnan(*minFreeDiskPercent)) {
            return 0;
        }
        if (const Optional<Io::DiskInfo> disk = Io::getDiskInfo(folder)) {
            // The reserve comes off the space the disk offers, not off the cap: both bound the limit.
            // A negative share adds to that space.
            const float share = float(disk->totalBytes) * *minFreeDiskPercent * 0.01f;
            // With a disk of 1000 units, 150 of them free, and a share of 10 percent, the reserve
            // is 100 and 50 remain. The sign is split off because clampToInt64 maps negatives to
            // 0.
            const int64_t reserve = share < 0.0f ? -clampToInt64(-share) : clampToInt64(share);
            constexpr int64_t maxInt64 = std::numeric_limits<int64_t>::max();
            const int64_t available = int64_t(std::min<uint64_t>(disk->freeBytes, uint64_t(maxInt64)));
            // Subtracting a negative reserve adds, which could pass the largest int64; the test
            // detects that beforehand and saturates.
            const int64_t spare = reserve < 0 && available > maxInt64 + reserve ? maxInt64 : available - reserve;
            limit = std::min(limit, std::max<int64_t>(0, spare));
        }
    }
    return limit;
}

// The folder is settled before the limit, as the limit may depend on the disk holding it. An
// unusable folder leaves the stored one in place and turns paging off, so the loop below reads
// levels back and the error is still returned.
Expected<std::true_type, String> updateCache(bool enable, Optional<float> maxSizeGiB,
                                             Optional<float> minFreeDiskPercent, const Io::Path& folder) {
    Expected<std::true_type, String> result{std::true_type()};
    if (canStoreFilesIn(folder)) {
        setOffloadDirectory(enable, folder);
    } else {
        result = Unexpected(String(u"Unable to store files in the given out-of-core textures folder: ") +
                            StringView(folder.nativeStr()));
        enable = false;
    }
    const int64_t limit = computeOffloadLimit(enable, maxSizeGiB, minFreeDiskPercent, folder);
    Stack<SharedPtr<ImageTexture>> textures;
    bool shrinking = false;
    {
        std::lock_guard lock(ImageTextureCache::Detail::cacheMutex());
        ManagerGlobals& g = globals();
        if (limit == g.offloadLimit) {
            return result;
        }
        g.offloadLimit = limit;
        // Decided in the same locked section that stores the limit. With 5 GiB paged out and a new
        // limit of 2 GiB, whole textures are read back until at most 2 GiB remain on disk.
        shrinking = limit < g.offloadedBytes;
        textures = ImageTextureCache::Detail::collectLoadedTextures();
    }
    for (const SharedPtr<ImageTexture>& texture : textures) {
        if (shrinking) {
            reloadAll(*texture);
            std::lock_guard lock(ImageTextureCache::Detail::cacheMutex());
            if (globals().offloadLimit >= globals().offloadedBytes) {
                break;
            }
        } else {
            Mutex::Guard guard(texture->mutex());
            // The budget may have grown, so each texture continues from its first level in memory,
            // in the stored folder.
            offloadLevels(*texture, NONE);
        }
    }
    return result;
}

} // namespace Norix::MipMapManager
