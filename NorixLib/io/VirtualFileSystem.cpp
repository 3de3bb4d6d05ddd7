/*
 * Answers file queries through one interface, whether from the operating system, a single folder
 * or several file systems tried in turn. DirectoryVfs sends each path through inside before it
 * touches the disk, and CombinedVfs asks its members in the order they were added. Identities
 * chain a hash of the class with whatever tells instances apart, such as a root or the members.
 * The archive helpers hold the rules for selecting and naming entries. The whole-file helpers open
 * paths directly and do not go through the replaceable system file system.
 */
#include "NorixLib/io/VirtualFileSystem.h"

#include <exception>
#include <typeinfo>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/FileStream.h"
#include "NorixLib/io/FileSystem.h"
#include "NorixLib/platform/FileSystem.h"
#include "NorixLib/utility/TypeIndex.h"

namespace Norix::Io {

namespace {

// Built on the first call, so it is ready even for code that runs during static initialisation.
// The reference lets setSystemVfs replace the content in place.
SharedPtr<IVirtualFileSystem>& systemVfsSlot() {
    static SharedPtr<IVirtualFileSystem> slot = SharedPtr<IVirtualFileSystem>(makeSharedPtr<SystemVfs>());
    return slot;
}

/// The hash of a text's UTF-16 units up to the first zero, low byte first.
uint64_t textHash(const String& text) {
    std::u16string units;
    for (char16_t unit : text) {
        if (unit == 0) break;
        units.push_back(unit);
    }
    std::string bytes;
    for (char16_t unit : units) {
        bytes.push_back(char(unit & 0xFF));
        bytes.push_back(char(unit >> 8));
    }
    return Norix::Detail::hashBytes(bytes.data(), bytes.size());
}

template <class T>
Expected<T, String> failure(const String& text) {
    return Unexpected<String>(text);
}

} // namespace

// typeid on a reference to a polymorphic object gives the object's real class, so a derived class
// gets an identity of its own. Without a parent, all instances of a class share one.
FileId typeVfsId(const IVirtualFileSystem& vfs, const Optional<FileId>& parent) {
    return FileId::createPseudoId(TypeIndex(typeid(vfs)).getHash(), parent);
}

// The file wins over the bytes when both are given. Only the part below the type is cached, which
// saves hashing every byte again; the type is added anew on each call.
FileId archiveVfsId(const IVirtualFileSystem& vfs, const Optional<Path>& file, ArrayView<const std::byte> bytes,
                    Optional<FileId>& cache) {
    if (!cache) {
        if (file) {
            cache = Io::fileId(*file);
        } else {
            cache = FileId::createPseudoId(Norix::Detail::hashBytes(bytes.data(), uint64_t(bytes.size())));
        }
    }
    return typeVfsId(vfs, cache);
}

// The copy in String(m_directory) keeps the appended slash out of m_directory. m_prefix is built
// from m_directory, so that member must stay declared first.
ArchiveListing::ArchiveListing(const Path& directory, Flags<GetFiles> flags, ArrayView<const String> extensions)
    : m_directory(directory.genericStr()), m_prefix(String(m_directory) << u"/"),
      m_recursive(flags.has(GetFiles::Recursive)) {
    for (const String& e : extensions) m_extensions.push(e.view().getLowerCase());
}

// With Recursive and the directory "a/b", the prefix "a/b/" takes "a/b/c/x.txt" but not
// "a/bc/x.txt". An empty directory gives the prefix "/", which relative entry names do not begin
// with, hence the separate test for it.
bool ArchiveListing::takes(const Path& entry) const {
    const bool candidate = m_recursive ? (m_directory.isEmpty() || entry.genericStr().view().startsWith(m_prefix))
                                       : entry.parentDirectory().genericStr() == m_directory;
    if (!candidate) return false;
    if (m_extensions.size() == 0) return true;
    const String extension = entry.extension().getLowerCase();
    for (const String& e : m_extensions) {
        if (e == extension) return true;
    }
    return false;
}

bool isSafeEntryName(StringView name) {
    if (name.isEmpty() || name[0] == u'/' || name[0] == u'\\') return false;
    if (name.length() >= 2 && name[1] == u':') return false;
    int32_t start = 0;
    // Runs one step past the last unit so that the final component is checked too: in "a/.." start
    // is 2 and i reaches 4, a length of 2 with both dots, so the name is refused. "a/..b" has a
    // last component of length 3 and passes.
    for (int32_t i = 0; i <= name.length(); ++i) {
        const bool end = i == name.length();
        if (!end && name[i] == u'\0') return false;
        if (end || name[i] == u'/' || name[i] == u'\\') {
            if (i - start == 2 && name[start] == u'.' && name[start + 1] == u'.') return false;
            start = i + 1;
        }
    }
    return true;
}

Optional<Path> DirectoryVfs::inside(const Path& path) const {
    if (path.isAbsolute()) return NONE;
    // Checked in resolved form; answered as joined, so that listings begin
    // with the root as it was given.
    const Path joined = m_root / path;
    const Path resolved = joined.resolveRelativeComponents();
    const Path root = m_root.resolveRelativeComponents();
    const StringView j = resolved.genericStr(), r = root.genericStr();
    if (j == r) return joined;
    if (!j.startsWith(r)) return NONE;
    // A common prefix is not enough. With the root "/srv/data", the path "../database/x" resolves
    // to "/srv/database/x", which starts with the root's text but has "b" where a separator is
    // needed, so the answer is none. A root that ends in "/" brings its own separator. The index
    // is in range, since j starts with r and differs from it.
    if (!r.endsWith(u"/") && j[r.length()] != u'/') return NONE;
    return joined;
}

AutoPtr<SeekableBinaryInputStream> DirectoryVfs::openForReading(const Path& path) const {
    Optional<Path> full = inside(path);
    // A path outside the root throws here; the other queries answer it as if nothing were there.
    if (!full) throw Exception::fileAccess(m_root / path);
    return AutoPtr<SeekableBinaryInputStream>(new FileInputStream(*full));
}

bool DirectoryVfs::fileExists(const Path& path) const {
    Optional<Path> full = inside(path);
    // Io:: is needed: the plain name would find this member and call it again.
    return full && Io::fileExists(*full);
}

Optional<FileId> DirectoryVfs::fileId(const Path& path) const {
    Optional<Path> full = inside(path);
    return full ? Io::fileId(*full) : NONE;
}

Optional<int64_t> DirectoryVfs::fileSize(const Path& path) const {
    Optional<Path> full = inside(path);
    return full ? Io::fileSize(*full) : NONE;
}

Optional<TimeStamp> DirectoryVfs::getFileTimeStamp(const Path& path, TimeStampType type) const {
    Optional<Path> full = inside(path);
    return full ? Io::getFileTimeStamp(*full, type) : NONE;
}

Stack<Path> DirectoryVfs::getFiles(const Path& directory, Flags<GetFiles> flags, ArrayView<const String> extensions) const {
    Optional<Path> full = inside(directory);
    return full ? Io::getFiles(*full, flags, extensions) : Stack<Path>();
}

// Built from the class and the root's text alone, so instances with the same root text share an
// identity, and changes inside the folder do not alter it.
FileId DirectoryVfs::getVfsId() const {
    return typeVfsId(*this, FileId::createPseudoId(textHash(m_root.genericStr())));
}

// The order of adding is the order of search: an earlier member hides the same path in a later
// one, except in getFiles, which lists both.
void CombinedVfs::addFileSystem(SharedPtr<IVirtualFileSystem> member) { m_members.push(std::move(member)); }

// Any exception, not just one for a missing file, moves on to the next member. When none opens the
// path, the caller gets a single file-access exception and not the members' own errors.
AutoPtr<SeekableBinaryInputStream> CombinedVfs::openForReading(const Path& path) const {
    for (const auto& member : m_members) {
        try {
            return member->openForReading(path);
        } catch (...) {
            // The next member may have it.
        }
    }
    throw Exception::fileAccess(path);
}

bool CombinedVfs::fileExists(const Path& path) const {
    for (const auto& member : m_members) {
        if (member->fileExists(path)) return true;
    }
    return false;
}

Optional<FileId> CombinedVfs::fileId(const Path& path) const {
    for (const auto& member : m_members) {
        if (auto id = member->fileId(path)) return id;
    }
    return NONE;
}

Optional<int64_t> CombinedVfs::fileSize(const Path& path) const {
    for (const auto& member : m_members) {
        if (auto size = member->fileSize(path)) return size;
    }
    return NONE;
}

Optional<TimeStamp> CombinedVfs::getFileTimeStamp(const Path& path, TimeStampType type) const {
    for (const auto& member : m_members) {
        if (auto time = member->getFileTimeStamp(path, type)) return time;
    }
    return NONE;
}

Stack<Path> CombinedVfs::getFiles(const Path& directory, Flags<GetFiles> flags, ArrayView<const String> extensions) const {
    Stack<Path> all;
    for (const auto& member : m_members) {
        for (Path& path : member->getFiles(directory, flags, extensions)) all.push(std::move(path));
    }
    return all;
}

// Folds the members in one by one: with A and B, the class identity is the parent for A's hash,
// and that result the parent for B's. Adding a member therefore changes the inputs of the
// identity.
FileId CombinedVfs::getVfsId() const {
    FileId id = typeVfsId(*this);
    for (const auto& member : m_members) id = FileId::createPseudoId(member->getVfsId().getHash(), id);
    return id;
}

SharedPtr<IVirtualFileSystem> getSystemVfs() { return systemVfsSlot(); }

// Affects later calls of getSystemVfs only; a pointer handed out before keeps the earlier object
// alive.
void setSystemVfs(SharedPtr<IVirtualFileSystem> vfs) { systemVfsSlot() = std::move(vfs); }

Expected<Array<std::byte>, String> readBinaryFile(const Path& path) {
    try {
        FileInputStream in(path);
        const int64_t size = fileSize(path).value();
        // 2147483647 is the largest int32_t, and the array's size is cast to that type below.
        if (size > 2147483647) return failure<Array<std::byte>>(String(u"File too large to read into memory: ") << path.nativeStr());
        Array<std::byte> bytes{int32_t(size)};
        if (size > 0) readRequired(in, bytes.data(), size);
        return bytes;
    } catch (const std::exception& e) {
        return failure<Array<std::byte>>(exceptionToString(e));
    } catch (...) {
        return failure<Array<std::byte>>(String(u"unknown error"));
    }
}

Expected<String, String> readTextFile(const Path& path, TextEncoding encoding, Flags<TextInputStream::Open> flags) {
    try {
        TextInputStream in(path, encoding, flags);
        return in.readAll();
    } catch (const std::exception& e) {
        return failure<String>(exceptionToString(e));
    } catch (...) {
        return failure<String>(String(u"unknown error"));
    }
}

// Nothing is caught here: unlike with the read helpers, what the stream throws goes on to the
// caller.
void writeBinaryFile(const Path& path, ArrayView<const std::byte> bytes) {
    FileOutputStream out(path);
    out.write(bytes.data(), bytes.size());
    out.close();
}

void writeTextFile(const Path& path, const String& text, TextEncoding encoding, Flags<TextOutputStream::Open> flags) {
    TextOutputStream out(path, encoding, flags);
    out.write(text);
    out.flush();
    out.close();
}

Expected<Path, String> createRandomNamedDirectory(const Path& folder) {
    auto made = Platform::createUniqueDirectory(folder.nativeStr().toStdString());
    if (!made) return failure<Path>(String(u"Failed to create random named subdirectory in ") << folder.nativeStr());
    return Path(String::fromUtf8(made->c_str(), '?'));
}

Expected<Path, String> createRandomNamedFile(const Path& folder, const String& extension) {
    auto made = Platform::createUniqueFile(folder.nativeStr().toStdString());
    if (!made) {
        return failure<Path>(String(u"Failed to create random named file in ") << folder.nativeStr() << u", error: "
                                                                              << Platform::lastErrorText().c_str());
    }
    const Path file(String::fromUtf8(made->c_str(), '?'));
    // The platform call is not told the extension, so a different one is applied by renaming the
    // file it has already created.
    if (file.extension() == StringView(extension)) return file;
    const Path target = changeExtension(file, extension);
    if (!moveFile(file, target)) return failure<Path>(String(u"Cannot change the extension of the temporary file ") << file.nativeStr());
    return target;
}

} // namespace Norix::Io

namespace Norix {

using namespace Io;

AutoPtr<SeekableBinaryInputStream> SystemVfs::openForReading(const Path& path) const {
    return AutoPtr<SeekableBinaryInputStream>(new FileInputStream(path));
}
bool SystemVfs::fileExists(const Path& path) const { return Io::fileExists(path); }
Optional<FileId> SystemVfs::fileId(const Path& path) const { return Io::fileId(path); }
Optional<int64_t> SystemVfs::fileSize(const Path& path) const { return Io::fileSize(path); }
Optional<TimeStamp> SystemVfs::getFileTimeStamp(const Path& path, TimeStampType type) const {
    return Io::getFileTimeStamp(path, type);
}
Stack<Path> SystemVfs::getFiles(const Path& directory, Flags<GetFiles> flags, ArrayView<const String> extensions) const {
    return Io::getFiles(directory, flags, extensions);
}
// No instance data goes in, so all plain SystemVfs objects have the same identity.
FileId SystemVfs::getVfsId() const { return typeVfsId(*this); }

} // namespace Norix
