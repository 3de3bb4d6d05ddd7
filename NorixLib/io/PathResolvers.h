#pragma once
// Decorators a serializer's context list may carry for path values: a
// resolver that rewrites each path on its way out or in (relative to a folder
// when saving, absolute again when loading), and a format that stores the
// text with native or generic separators. The path value type asks for them
// (IPathResolver, IPathSaver, IPathLoader) each time it writes or reads.

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Object.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/io/Path.h"
#include "NorixLib/io/SerializationContext.h"

namespace Norix {
class ISerializer;
class IDeserializer;
} // namespace Norix

namespace Norix::Io {

class IVirtualFileSystem;

class NORIX_API IPathResolver : public Polymorphic {
public:
    virtual Path resolvePath(const Path& path) = 0;
    virtual SharedPtr<const IVirtualFileSystem> getFileSystem() const = 0;
};

class NORIX_API IPathSaver : public Polymorphic {
public:
    virtual void savePath(ISerializer& serializer, const Path& path) = 0;
};

class NORIX_API IPathLoader : public Polymorphic {
public:
    virtual Path loadPath(IDeserializer& deserializer) = 0;
};

enum class PathFormat : int32_t { Native = 0, Generic = 1 };

/// Stores paths as one unnamed string in the chosen form; both forms load alike.
class NORIX_API PathSerializationFormat : public DecoratorWrapperContext<IPathSaver, IPathLoader>,
                                          public IPathSaver,
                                          public IPathLoader {
public:
    explicit PathSerializationFormat(PathFormat format);

    void savePath(ISerializer& serializer, const Path& path) override;
    Path loadPath(IDeserializer& deserializer) override;

    PathFormat m_format;
};

/// A resolver around one base folder, kept in reference form (generic text
/// ending with "/"), and the file system the resolved paths belong to.
class NORIX_API BasicPathResolver : public DecoratorWrapperContext<IPathResolver>, public IPathResolver {
public:
    /// The base joined with a valid relative path (".." kept as it is, for the
    /// file system to resolve); anything else unchanged.
    Path makeAbsolutePath(const Path& path) const;
    /// A valid absolute path relative to the base; anything else unchanged.
    Path makeRelativePath(const Path& path) const;
    static Path makeReferencePath(const Path& path);
    static bool isFilePath(const Path& path);
    static bool isValidAbsolutePath(const Path& path);
    static bool isValidRelativePath(const Path& path);
    SharedPtr<const IVirtualFileSystem> getFileSystem() const override { return m_fileSystem; }
    const Path& getBaseFolder() const noexcept { return m_base; }

protected:
    BasicPathResolver(const Path& base, SharedPtr<const IVirtualFileSystem> fileSystem);

private:
    Path m_base;
    SharedPtr<const IVirtualFileSystem> m_fileSystem;
};

/// Loading: relative paths become absolute on the base.
class NORIX_API AbsolutePathResolver : public BasicPathResolver {
public:
    /// On the system file system.
    explicit AbsolutePathResolver(const Path& base);
    AbsolutePathResolver(const Path& base, SharedPtr<const IVirtualFileSystem> fileSystem);
    Path resolvePath(const Path& path) override { return makeAbsolutePath(path); }
};

/// Saving: absolute paths become relative to the base.
class NORIX_API RelativePathResolver : public BasicPathResolver {
public:
    /// On a directory file system rooted at the base.
    explicit RelativePathResolver(const Path& base);
    RelativePathResolver(const Path& base, SharedPtr<const IVirtualFileSystem> fileSystem);
    Path resolvePath(const Path& path) override { return makeRelativePath(path); }
};

/// True when `name` is a relative path that stays inside the folder it is
/// joined to: no drive or root, and no ".." that climbs above its start.
NORIX_API bool staysInsideFolder(const Path& name);

} // namespace Norix::Io
