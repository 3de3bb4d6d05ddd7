#pragma once
// Files carried inside a module (the executable or a shared library) as
// named "FILE" resources. A module registers its resources from static
// initialisers with NORIX_FILE_RESOURCE; a resource belongs to the loaded
// module whose image holds its bytes, so the same name may exist in several
// modules. Names match without regard to case, as resource names do.
// Registration and lookup may run on any thread.

#include <cstdint>
#include <string>

#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/string/StringView.h"

namespace Norix::Platform {

/// Registers `size` bytes at `data` (static storage of the calling module)
/// as the resource `name` (a static text). Returns an id for unregistering.
NORIX_API int64_t registerFileResource(const char16_t* name, const void* data, int64_t size);
NORIX_API void unregisterFileResource(int64_t id) noexcept;

/// The bytes of resource `name` in the module loaded from `modulePath`
/// (UTF-8, as the loader names it); an empty path, or one of no loaded
/// module, means the executable. The view stays valid while the module is
/// loaded.
NORIX_API Optional<ArrayView<const uint8_t>> getFileResourceData(const std::string& modulePath, StringView name);

namespace Detail {
/// Keeps one resource registered for the lifetime of its module.
class FileResourceRegistration {
public:
    FileResourceRegistration(const char16_t* name, const void* data, int64_t size)
        : m_id(registerFileResource(name, data, size)) {}
    FileResourceRegistration(const FileResourceRegistration&) = delete;
    FileResourceRegistration& operator=(const FileResourceRegistration&) = delete;
    ~FileResourceRegistration() { unregisterFileResource(m_id); }

private:
    int64_t m_id;
};
} // namespace Detail

} // namespace Norix::Platform

/// Embeds `bytes` (an array of static storage) as the resource `name`
/// (a u"" literal) of the module this line is compiled into.
#define NORIX_FILE_RESOURCE(identifier, name, bytes)                                                                 \
    static const ::Norix::Platform::Detail::FileResourceRegistration identifier##_registration{name, bytes,           \
                                                                                              int64_t(sizeof(bytes))}
