/*
 * Converts paths between stored, absolute and relative forms. The format object writes and reads
 * path text through a serializer. The resolvers hold a normalized base folder ending in "/" and
 * turn valid relative paths into absolute ones and back, returning other input unchanged; the
 * derived ones supply a default file system. A separate check tells from the text whether a name
 * stays below a folder.
 */
#include "NorixLib/io/PathResolvers.h"

#include "NorixLib/base/StopException.h"
#include "NorixLib/io/Serialization.h"
#include "NorixLib/io/VirtualFileSystem.h"

namespace Norix::Io {

PathSerializationFormat::PathSerializationFormat(PathFormat format)
    : DecoratorWrapperContext(static_cast<IPathSaver*>(this), static_cast<IPathLoader*>(this)), m_format(format) {
    if (format != PathFormat::Native && format != PathFormat::Generic) NORIX_STOP();
}

void PathSerializationFormat::savePath(ISerializer& serializer, const Path& path) {
    String text;
    switch (m_format) {
    case PathFormat::Native:
        // The stored native form is the one of the systems the files are
        // shared with: "\" separates, whatever this system's form is.
        text = path.genericStr();
        text.replaceAll(u"/", u"\\");
        break;
    case PathFormat::Generic: text = path.genericStr(); break;
    default: NORIX_STOP();
    }
    SerializationVisitor(serializer).namedValue(nullptr, text);
}

Path PathSerializationFormat::loadPath(IDeserializer& deserializer) {
    if (m_format != PathFormat::Native && m_format != PathFormat::Generic) NORIX_STOP();
    String text;
    SerializationVisitor visitor(deserializer);
    visitor.namedValue(nullptr, text);
    // Both formats load alike, because the Path constructor turns "\" into "/".
    return Path(std::move(text));
}

BasicPathResolver::BasicPathResolver(const Path& base, SharedPtr<const IVirtualFileSystem> fileSystem)
    : DecoratorWrapperContext(static_cast<IPathResolver*>(this)),
      m_base(makeReferencePath(base.normalized())),
      m_fileSystem(std::move(fileSystem)) {}

// The closing slash makes getRelativeTo take the base as a folder; without it the last piece would
// count as a file name and be left out.
Path BasicPathResolver::makeReferencePath(const Path& path) {
    String text = path.genericStr();
    if (!text.view().endsWith(u"/")) text << u'/';
    return Path(std::move(text));
}

namespace {
// Path::isValid keeps the Windows rule that refuses a root without a drive;
// here "/" is the root of every absolute path, so the rest is tested below it.
bool isValidOnThisSystem(const Path& path) {
    const StringView text = path.genericStr().view();
    // Drops only the first slash: "/usr/lib" is tested as "usr/lib". Server paths beginning with
    // "//" go to isValid whole, which knows that form.
    if (text.startsWith(u"/") && !text.startsWith(u"//")) {
        return Path(String(text.getSubstr(1))).isValid();
    }
    return path.isValid();
}
} // namespace

bool BasicPathResolver::isValidAbsolutePath(const Path& path) {
    return !path.genericStr().isEmpty() && isValidOnThisSystem(path) && path.isAbsolute();
}

bool BasicPathResolver::isValidRelativePath(const Path& path) {
    return !path.genericStr().isEmpty() && path.isValid() && !path.isAbsolute();
}

// Judges the text alone: "dir/" has an empty name and is no file path, whether or not anything
// exists there.
bool BasicPathResolver::isFilePath(const Path& path) {
    const StringView name = path.fileName();
    return !name.isEmpty() && name != StringView(u".") && name != StringView(u"..");
}

Path BasicPathResolver::makeAbsolutePath(const Path& path) const {
    if (!isValidRelativePath(path)) return path;
    return m_base / path; // ".." stays: only the file system knows what it names
}

Path BasicPathResolver::makeRelativePath(const Path& path) const {
    if (!isValidAbsolutePath(path)) return path;
    return path.getRelativeTo(m_base);
}

AbsolutePathResolver::AbsolutePathResolver(const Path& base) : BasicPathResolver(base, getSystemVfs()) {}

AbsolutePathResolver::AbsolutePathResolver(const Path& base, SharedPtr<const IVirtualFileSystem> fileSystem)
    : BasicPathResolver(base, std::move(fileSystem)) {}

// The default file system receives the base as given, while m_base holds its normalized form.
RelativePathResolver::RelativePathResolver(const Path& base)
    : BasicPathResolver(base, SharedPtr<const IVirtualFileSystem>(makeSharedPtr<DirectoryVfs>(base))) {}

RelativePathResolver::RelativePathResolver(const Path& base, SharedPtr<const IVirtualFileSystem> fileSystem)
    : BasicPathResolver(base, std::move(fileSystem)) {}

bool staysInsideFolder(const Path& name) {
    // The root test also catches forms that isAbsolute lets through, such as "UNC/srv/share".
    if (name.genericStr().isEmpty() || name.isAbsolute() || !getPathRoot(name).isEmpty()) return false;
    int32_t depth = 0;
    for (StringView piece : name.genericStr().view().explode(u"/", StringView::ExplodeMode::SkipEmpty)) {
        if (piece == StringView(u".")) continue;
        depth += piece == StringView(u"..") ? -1 : 1;
        // Tested after every piece, not just at the end: "a/../b" runs 1, 0, 1 and passes, while
        // "../a" would end at 0 but is refused at -1.
        if (depth < 0) return false;
    }
    return true;
}

} // namespace Norix::Io
