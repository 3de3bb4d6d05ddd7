// Level files of one texture: paging out, reading back, discarding and the
// recovery from a level file that cannot be read. Every function here runs
// with the texture's mutex held.

#include <string>

#include "NorixLib/common/Exception.h"
#include "NorixLib/platform/SystemHelpers.h"
#include "Tintwork/TextureMap/ImageTexture.h"
#include "Tintwork/TextureMap/MipMapManager.h"
#include "Tintwork/platform/OffloadFiles.h"

namespace Norix {
namespace {

namespace Files = Tintwork::Platform;

std::string native(const Io::Path& path) { return path.genericStr().toStdString(); }

// Compares extents and byte sizes, not pixels: equal shapes mean that buffers of one list can be
// moved into the slots of the other.
bool sameLevelShapes(const Stack<ImageTexture::MipMap>& a, const Stack<ImageTexture::MipMap>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (int32_t i = 0; i < a.size(); ++i) {
        if (a[i].size != b[i].size || a[i].byteSize != b[i].byteSize) {
            return false;
        }
    }
    return true;
}

} // namespace

namespace MipMapManager {

// Keeps the paged-out levels a gapless run from level 0, described by one count. With four levels
// and budget for the first two, the count ends at 2 and levels 2 and 3 stay in memory.
void offloadLevels(ImageTexture& texture, const Optional<Io::Path>& folder) {
    if (texture.offloadId().isEmpty() || !isOffloadLimited() || texture.offloadedLevelCount() == texture.levelCount()) {
        return;
    }
    const int64_t start = clockInMilliseconds();
    const Io::Path textureFolder = getOutOfCoreFolder(texture.offloadId(), folder);
    const std::string directory = native(textureFolder);
    const int32_t before = texture.offloadedLevelCount();
    if (Files::makePrivateFolder(directory)) {
        Stack<ImageTexture::MipMap>& levels = texture.mutableLevels();
        for (int32_t i = before; i < levels.size(); ++i) {
            ImageTexture::MipMap& level = levels[i];
            // Reserved by the buffer's size but released by byteSize when read back or discarded,
            // so the two have to agree for a level in memory.
            const int64_t bytes = level.data.size();
            const std::string file = native(getLevelFilePath(textureFolder, i));
            // The level's file is opened before its bytes are asked for: a
            // refused level leaves its file empty (never read, removed with
            // the folder).
            if (!tryReserveOffloadSpace(bytes)) {
                Files::writeNewFile(file, nullptr, 0);
                break;
            }
            if (!Files::writeNewFile(file, level.data.data(), bytes)) {
                releaseOffloadSpace(bytes);
                break;
            }
            // The buffer is dropped only once the file is written in full; a failed write hands
            // its bytes back above and leaves the level usable. The count advances level by level,
            // so stopping early keeps it exact.
            level.data = ImageBuffer();
            texture.setOffloadedLevelCount(i + 1);
        }
    }
    addOffloadTime(clockInMilliseconds() - start);
}

// With three levels paged out and firstLevel 1, levels 1 and 2 come back and the count becomes 1;
// level 0 stays on disk. The caller holds the texture's mutex.
void reloadLevels(ImageTexture& texture, int32_t firstLevel) {
    const int32_t count = texture.offloadedLevelCount();
    if (firstLevel >= count) {
        return;
    }
    const int64_t start = clockInMilliseconds();
    const Io::Path textureFolder = getOutOfCoreFolder(texture.offloadId(), NONE);
    Stack<ImageTexture::MipMap>& levels = texture.mutableLevels();
    // Summed here and released after the loop: on failure rebuildFromSource releases the bytes of
    // all paged-out levels, and releasing along the way would count some twice.
    int64_t restored = 0;
    try {
        for (int32_t i = firstLevel; i < count; ++i) {
            ImageTexture::MipMap& level = levels[i];
            const std::string file = native(getLevelFilePath(textureFolder, i));
            // The length comes from the texture, never from the file.
            ImageBuffer buffer = ImageBuffer::uninitialised(level.byteSize);
            const int64_t read = Files::readFile(file, buffer.data(), level.byteSize);
            if (read < 0) {
                throw Exception(String(u"Unable to open mip map file ") + StringView(String::fromUtf8(file.c_str(), '?')));
            }
            if (read != level.byteSize) {
                throw Exception(u"EOF while reading mip map data!");
            }
            level.data = std::move(buffer);
            // Removed at once, because level files are created exclusively and a later paging out
            // needs the name free.
            Files::removeEntry(file);
            restored += level.byteSize;
        }
    } catch (const std::exception&) {
        // Files of levels already read are gone by now, so a retry could not succeed; the rebuild
        // covers the whole paged-out run, including levels below firstLevel.
        texture.rebuildFromSource();
        addReloadTime(clockInMilliseconds() - start);
        return;
    }
    releaseOffloadSpace(restored);
    texture.setOffloadedLevelCount(firstLevel);
    if (firstLevel == 0) {
        // The folder goes only when no level is left on disk, since removal deletes every level
        // file in it.
        removeOffloadFile(textureFolder);
    }
    addReloadTime(clockInMilliseconds() - start);
}

} // namespace MipMapManager

// Drops files and budget but leaves the count and the empty buffers alone; the caller has to
// refill the levels or discard the texture.
void ImageTexture::discardOffloadedLevels() {
    int64_t bytes = 0;
    for (int32_t i = 0; i < offloadedLevelCount(); ++i) {
        bytes += m_levels[i].byteSize;
    }
    if (!m_offloadId.isEmpty()) {
        MipMapManager::removeOffloadFile(MipMapManager::getOutOfCoreFolder(m_offloadId, NONE));
    }
    MipMapManager::releaseOffloadSpace(bytes);
}

void ImageTexture::rebuildFromSource() {
    discardOffloadedLevels();
    // Still the old count, as the discard does not reset it.
    const int32_t missing = offloadedLevelCount();
    ImageTexture fresh(m_source, m_colorSpace, false);
    const Optional<int64_t> sourceSize = m_source ? m_source->getSize() : NONE;
    // Equal format, shapes and source byte size are taken to mean the same content, so just the
    // missing buffers are moved in and levels that samplers may be reading stay untouched.
    if (fresh.isValid() && fresh.m_descriptor.pixelFormat == m_descriptor.pixelFormat &&
        sameLevelShapes(fresh.m_levels, m_levels) && sourceSize == m_sourceSize) {
        for (int32_t j = 0; j < missing; ++j) {
            m_levels[j].data = std::move(fresh.m_levels[j].data);
        }
    } else if (fresh.isValid()) {
        // The source changed since it was loaded: the fresh texture replaces
        // every level. The old list stays allocated until destruction, since
        // samplers may still read its levels.
        m_retiredLevels.add(std::move(m_levels));
        m_levels = std::move(fresh.m_levels);
        m_descriptor = fresh.m_descriptor;
        m_sourceSize = sourceSize;
    } else {
        for (int32_t j = 0; j < missing; ++j) {
            // The source cannot be loaded any more; buffers of the expected size keep later reads
            // of these levels within bounds.
            m_levels[j].data = ImageBuffer(m_levels[j].byteSize);
        }
    }
    // Stored after the buffers are in place: release order lets a thread that acquires the new
    // count see them too.
    m_offloadedLevelCount.store(0, std::memory_order_release);
    // An empty id makes offloadLevels return early, so a rebuilt texture stays in memory from here
    // on.
    m_offloadId = String();
}

} // namespace Norix
