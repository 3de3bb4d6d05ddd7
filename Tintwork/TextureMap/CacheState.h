#pragma once
// What the texture cache shares with the mip-map manager (internal): the
// cache's mutex, which also guards the manager's folder and budget, and
// the textures of the live, loaded records.

#include <mutex>

#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/base/Stack.h"

namespace Norix {
class ImageTexture;
namespace ImageTextureCache::Detail {

std::mutex& cacheMutex();
/// REQUIRES: cacheMutex() held. Index order.
Stack<SharedPtr<ImageTexture>> collectLoadedTextures();

} // namespace ImageTextureCache::Detail
} // namespace Norix
