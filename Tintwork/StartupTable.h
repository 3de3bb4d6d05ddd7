#pragma once
// The one table of the library's start-up items: their order, their names
// and the folder that owns each (internal). The table's rows are appended to
// the start-up list while the library loads; an owner provides its start and
// stop with one TINTWORK_STARTUP_PROVISION in its own source. An item whose
// owner is not built yet keeps empty functions, which start-up skips.

#include <cstdint>

namespace Norix::Tintwork::Detail {

enum class StartupItemId : int32_t {
    RegisterObsoleteOperators,
    ImageTextureCache,
};

struct StartupItemRow {
    StartupItemId id;
    const char16_t* name;  ///< the item's name in the start-up list
    const char* owner;     ///< the owning folder below Tintwork/
};

/// In start-up order; row i is item i of the start-up list.
inline constexpr StartupItemRow kStartupItemTable[] = {
    {StartupItemId::RegisterObsoleteOperators, u"Register obsolete operators", "colorMappingOperators"},
    {StartupItemId::ImageTextureCache, u"Image Texture cache", "TextureMap"},
};

using StartupFunction = void (*)();

/// Fills an item with its owner's functions (either may be null, not both);
/// providing an item twice, or with no function, is a fault of the build.
struct StartupProvision {
    StartupProvision(StartupItemId item, StartupFunction start, StartupFunction stop);
};

} // namespace Norix::Tintwork::Detail

/// At namespace scope in the owning area's source, once per item:
///   TINTWORK_STARTUP_PROVISION(ImageTextureCache, &startLoader, &stopLoader);
#define TINTWORK_STARTUP_PROVISION(item, start, stop)                                                          \
    static const ::Norix::Tintwork::Detail::StartupProvision g_tintworkStartupProvision##item(                 \
        ::Norix::Tintwork::Detail::StartupItemId::item, start, stop)
