// The cache's shared state for the level-file fuzz target, which builds its
// textures directly: a mutex and no cached records.

#include "Tintwork/TextureMap/CacheState.h"

namespace Norix::ImageTextureCache::Detail {

std::mutex& cacheMutex() {
    static std::mutex mutex;
    return mutex;
}

Stack<SharedPtr<ImageTexture>> collectLoadedTextures() { return {}; }

} // namespace Norix::ImageTextureCache::Detail
