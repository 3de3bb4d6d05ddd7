#pragma once
// The process-wide cache of decoded image textures: one texture per source
// and colour space, decoded on the cache's loader thread
// ("Irrin.ImageTextureCache.Loader", its own scheduler for the level
// building) or on demand in the caller's thread. A record lives while a
// FutureTexture or a texture handle of it is held; the cache's index and
// queue hold it weakly. A loaded record whose source's time stamp changed is
// replaced for new requests.
//
// Waiters (the callbacks of asynchronous requests) are called once each, in
// registration order, on the thread that built the texture, after the
// record's lock was released (the list's own lock is held, so a waiter must
// not wait for a lock that a thread holds while it asks the cache for a
// texture). A request for a record already built calls its callback
// at once in the requesting thread.

#include <cstdint>

#include "NorixLib/base/Function.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/utility/CallbackList.h"
#include "Tintwork/Export.h"
#include "Tintwork/TextureMap/ImageTexture.h"
#include "Tintwork/TextureMap/TextureSource.h"
#include "Tintwork/colorManagement/ColorSpace.h"

namespace Norix::ImageTextureCache {

class CacheRecord;

/// The handle of an asynchronous request; movable.
class TINTWORK_API FutureTexture {
public:
    FutureTexture() noexcept;
    FutureTexture(SharedPtr<CacheRecord> record, CallbackLifetime registration) noexcept;
    FutureTexture(FutureTexture&&) noexcept;
    FutureTexture& operator=(FutureTexture&&) noexcept;
    /// Ends the registration first, then releases the record.
    ~FutureTexture();

    /// False for a default-constructed handle.
    bool isReady() const;
    /// Builds the texture in the calling thread when it does not exist yet;
    /// empty for a default-constructed handle.
    SharedPtr<ImageTexture> getImageTexture() const;

private:
    SharedPtr<CacheRecord> m_record;
    CallbackLifetime m_registration;
};

using ReadyCallback = Function<void(const ImageTexture&)>;

TINTWORK_API FutureTexture getOrCreate(const TextureSourceHolder& source, const ColorSpaceId& colorSpace,
                                       ReadyCallback onReady);
TINTWORK_API SharedPtr<ImageTexture> getOrCreate(const TextureSourceHolder& source, const ColorSpaceId& colorSpace);
/// Bytes used by the textures of all live, loaded records.
TINTWORK_API int64_t getMemoryUsage();

/// The most bytes a texture's full-size level may take once decoded (512 MiB
/// unless the host sets another: 8192 x 8192 pixels of four 16-bit samples;
/// 0 and below refuse every image). A file that declares a larger image
/// fails to load with the image module's text, before its pixels are
/// allocated. The level chain, the shading-space copy and the offload add
/// up to as much again while a texture is built.
inline constexpr int64_t kDefaultMaxDecodedBytes = int64_t(512) << 20;
TINTWORK_API void setMaxDecodedBytes(int64_t bytes);
TINTWORK_API int64_t getMaxDecodedBytes();
TINTWORK_API void suspend();
TINTWORK_API void resume();

/// The record key of a source identity and a colour space name.
TINTWORK_API uint64_t recordKey(uint64_t fileHash, const ColorSpaceId& colorSpace);

// The start-up item "Image Texture cache".
TINTWORK_API void startLoader();
TINTWORK_API void stopLoader();

} // namespace Norix::ImageTextureCache
