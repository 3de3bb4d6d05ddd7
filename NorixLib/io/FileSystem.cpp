/*
 * Queries, lists, copies and removes files and directories on top of the platform layer. Paths are
 * converted by native and fromNative at that border, and the existence, size, id and time queries
 * sort one status result by its entry kind. Listing, recursive removal and pruning build on walk,
 * which does not enter links to directories. Simple operations report failure by their return
 * value, while forwardStreamToFile cleans up and rethrows. createDirs tells the observers in one
 * static list about each directory it makes.
 */
#include "NorixLib/io/FileSystem.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "NorixLib/base/StopException.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/io/FileStream.h"
#include "NorixLib/platform/FileSystem.h"
#include "NorixLib/utility/TypeIndex.h"

namespace Norix::Io {

namespace {

using Platform::EntryKind;

std::string native(const Path& path) { return path.nativeStr().toStdString(); }
Path fromNative(const std::string& text) { return Path(String::fromUtf8(text.c_str(), int(text.size()), '?')); }

Array<String> arrayOf(std::initializer_list<const char16_t*> items) {
    Array<String> out(int32_t(items.size()));
    int32_t i = 0;
    for (const char16_t* item : items) out[i++] = String(item);
    return out;
}

FileFilter makeFilter(const char16_t* description, std::initializer_list<const char16_t*> extensions) {
    FileFilter filter;
    filter.description = String(description);
    filter.extensions = arrayOf(extensions);
    return filter;
}

// The value is split by shifts, lowest byte first, so the same bytes are hashed whatever the
// machine's byte order.
uint64_t hashWord(uint64_t value) {
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = (unsigned char)(value >> (8 * i));
    return Norix::Detail::hashBytes(bytes, 8);
}

/// Nanoseconds since 1970 as a file time.
TimeStamp toFileTime(int64_t nanos) {
    constexpr uint64_t kEpochDifference = 11644473600ull * 10000000ull;
    // Ticks are 100 ns long: one second, 1000000000 ns, adds 10000000. A time before 1970 is
    // negative and wraps as unsigned, and the sum wraps back, which amounts to a subtraction.
    return TimeStamp{kEpochDifference + uint64_t(nanos / 100)};
}

// Weak pointers, so registering does not keep an observer alive. The static is built on first use,
// which allows registration during static initialisation.
Stack<WeakPtr<FileSystemObserver>>& observers() {
    static Stack<WeakPtr<FileSystemObserver>> list;
    return list;
}

/// The walk shared by getFiles and getDirs.
Stack<Path> walk(const Path& directory, Flags<GetFiles> flags, ArrayView<const String> extensions, bool wantFiles) {
    Stack<Path> result;
    if (!dirExists(directory)) return result;
    // An empty list takes every file. The file's extension is lower-cased for the comparison, so
    // exr in the list also finds A.EXR.
    Stack<String> wanted;
    for (const String& e : extensions) wanted.push(flags.has(GetFiles::PatternsAsGiven) ? e : e.view().getLowerCase());
    Stack<Path> pending;
    pending.push(directory);
    while (pending.size() > 0) {
        // Taken from the end, so the folder found last is walked next; a folder's own entries are
        // listed before those of its subfolders.
        Path current = std::move(pending[pending.size() - 1]);
        pending.pop();
        for (const Platform::DirectoryEntry& entry : Platform::listDirectory(native(current))) {
            Path child = current / fromNative(entry.name);
            if (entry.isDirectory) {
                // A link to a directory is listed, never walked: it may lead out of the tree.
                if (flags.has(GetFiles::Recursive) && !entry.isLink) pending.push(child);
                if (!wantFiles) result.push(std::move(child));
            } else if (wantFiles) {
                bool take = wanted.size() == 0;
                if (!take) {
                    const String extension = child.extension().getLowerCase();
                    for (const String& w : wanted) take = take || w == extension;
                }
                if (take) result.push(std::move(child));
            }
        }
    }
    return result;
}

} // namespace

const FileFilter FileFilter::ANY = makeFilter(u"All files", {u"*"});
const FileFilter FileFilter::IRRIN_SETTINGS_FILE = makeFilter(u"Irrin settings file", {u"conf"});
const FileFilter FileFilter::LUT_FILES = makeFilter(u"LUT files", {u"3dl", u"cube"});

// LUT_FILES gives "LUT files (*.3dl, *.cube)|*.3dl;*.cube" as DisplayAndPattern and "LUT files
// (*.3dl *.cube)" as DisplayOnly. Several filters are joined by | in the first form and by ;; in
// the second. An empty list falls back to ANY.
String FileFilter::getWildcardString(ArrayView<const FileFilter> filters, FileFilterFormat format) {
    if (format != FileFilterFormat::DisplayAndPattern && format != FileFilterFormat::DisplayOnly) NORIX_STOP();
    if (filters.size() == 0) filters = ArrayView<const FileFilter>(&ANY, 1);
    const bool both = format == FileFilterFormat::DisplayAndPattern;
    String out;
    for (int64_t f = 0; f < filters.size(); ++f) {
        const FileFilter& filter = filters[f];
        Stack<String> patterns;
        if (filter.extensions.size() == 0) patterns.push(String(u"*.*"));
        for (const String& e : filter.extensions) patterns.push(String(u"*.") << e);
        if (f > 0) out << (both ? u"|" : u";;");
        out << filter.description << u" (";
        for (int32_t i = 0; i < patterns.size(); ++i) out << (i > 0 ? (both ? u", " : u" ") : u"") << patterns[i];
        out << u")";
        if (both) {
            out << u"|";
            for (int32_t i = 0; i < patterns.size(); ++i) out << (i > 0 ? u";" : u"") << patterns[i];
        }
    }
    return out;
}

// The parent's hash becomes the scope, so the same value under different parents normally gives
// different ids, and a whole chain of parents feeds into the last id.
FileId FileId::createPseudoId(uint64_t value, const Optional<FileId>& parent) {
    return FileId{parent ? parent->getHash() : 0, value};
}

uint64_t FileId::getHash() const noexcept {
    const uint64_t s = hashWord(scope), i = hashWord(index);
    return s ^ (0x9e3779b9ull + (s << 6) + (s >> 2) + i);
}

// Kind Other, such as a FIFO or a device, counts as a file; kind Unknown does not and is left to
// dirExists.
bool fileExists(const Path& path) {
    const EntryKind kind = Platform::entryInfo(native(path)).kind;
    return kind == EntryKind::File || kind == EntryKind::Other;
}

void Detail::refuseSpecialFile(const Path& path) {
    if (Platform::entryInfo(native(path)).kind == EntryKind::Other) {
        throw Exception(Exception::fileAccess(path).whatString() << u": not a regular file (a FIFO, socket or device)");
    }
}

// An entry whose attributes cannot be read for another reason than its
// absence counts as an existing directory, and as a link.
bool dirExists(const Path& path) {
    const EntryKind kind = Platform::entryInfo(native(path)).kind;
    return kind == EntryKind::Directory || kind == EntryKind::Unknown;
}

bool pathExists(const Path& path) { return fileExists(path) || dirExists(path); }

bool isLink(const Path& path) {
    const Platform::EntryInfo info = Platform::entryInfo(native(path), false);
    return info.isLink || info.kind == EntryKind::Unknown;
}

Optional<int64_t> fileSize(const Path& path) {
    const Platform::EntryInfo info = Platform::entryInfo(native(path));
    if (info.kind != EntryKind::File && info.kind != EntryKind::Other) return NONE;
    return info.size;
}

// A directory is no file to fileExists and so gives true. If the size cannot be had after the
// first test passed, the answer is false.
bool fileIsEmptyOrNonExistent(const Path& path) {
    if (!fileExists(path)) return true;
    Optional<int64_t> size = fileSize(path);
    return size && *size == 0;
}

// Device and inode name the file itself, so two hard links share one id; copyFile uses this to
// spot a copy onto itself.
Optional<FileId> fileId(const Path& path) {
    const Platform::EntryInfo info = Platform::entryInfo(native(path));
    if (info.kind != EntryKind::File && info.kind != EntryKind::Other) return NONE;
    return FileId::createSystemId(info.device, info.inode);
}

Optional<TimeStamp> getFileTimeStamp(const Path& path, TimeStampType type) {
    // Checked before the file is queried, so a bad type stops even for a missing file.
    if (int32_t(type) < 0 || int32_t(type) > 2) NORIX_STOP();
    const Platform::EntryInfo info = Platform::entryInfo(native(path));
    if (info.kind != EntryKind::File && info.kind != EntryKind::Other) return NONE;
    switch (type) {
    case TimeStampType::LastWrite: return toFileTime(info.writeNs);
    case TimeStampType::LastAccess: return toFileTime(info.accessNs);
    case TimeStampType::Creation: return toFileTime(info.creationNs);
    }
    NORIX_STOP();
}

Optional<DiskInfo> getDiskInfo(const Path& path) {
    // The volume of the path itself: mount points can lie anywhere below the root.
    const std::string text = native(path);
    auto space = Platform::diskSpace(text.empty() ? std::string(".") : text);
    if (!space) return NONE;
    return DiskInfo{space->totalBytes, space->freeBytes};
}

Stack<Path> getFiles(const Path& directory, Flags<GetFiles> flags, ArrayView<const String> extensions) {
    return walk(directory, flags, extensions, true);
}

Stack<Path> getDirs(const Path& directory, Flags<GetFiles> flags) { return walk(directory, flags, {}, false); }

Stack<Path> resolvePathWildcards(const String& pattern) {
    Stack<Path> result;
    if (pattern.isEmpty()) return result;
    const Path parent = Path(pattern).parentDirectory();
    for (const std::string& match : Platform::matchWildcards(Path(pattern).nativeStr().toStdString())) {
        result.push(parent / Path(String(fromNative(match).fileName())));
    }
    return result;
}

// If image.png exists, image (1).png is tried, then image (2).png. Each name is built from the
// original stem, so the numbers do not pile up. The result is tested but not created.
Path getUniqueFileName(const Path& path) {
    Path candidate = path;
    const String stem(path.fileName(Path::SplitFlag::RemoveExtension));
    const String extension(path.extension());
    for (int64_t n = 1; fileExists(candidate); ++n) {
        String name = stem;
        name << u" (" << std::to_string(n).c_str() << u")";
        if (!extension.isEmpty()) name << u"." << extension;
        candidate = path.parentDirectory() / Path(std::move(name));
    }
    return candidate;
}

bool createDirs(const Path& path) {
    String root = getPathRoot(path);
    // The added slash lets the last component end like the others: a relative a/b becomes a/b/,
    // and the loop handles a/ and then a/b/.
    String rest = String(path.genericStr().view().getSubstr(root.length())) << u"/";
    for (;;) {
        Optional<int> slash = rest.view().findFirstOf(u'/');
        if (!slash) return true;
        root << rest.view().getSubstr(0, *slash + 1);
        rest.erase(0, *slash + 1);
        if (*slash == 0) continue; // an empty component adds nothing
        const Path prefix(root);
        if (dirExists(prefix)) continue;
        // Directories made before a failure stay, and the observers have already been told of
        // them.
        if (!Platform::makeDirectory(native(prefix))) return false;
        for (const WeakPtr<FileSystemObserver>& weak : observers()) {
            // lock keeps the observer alive during the call and skips one that is gone.
            if (SharedPtr<FileSystemObserver> observer = weak.lock()) observer->onDirectoryCreated(prefix);
        }
    }
}

bool removeFile(const Path& path) { return Platform::removeFile(native(path)); }
bool removeDir(const Path& path) { return Platform::removeDirectory(native(path)); }

namespace {
// The folders of a tree whose files are gone, innermost first; a link to a
// directory is removed as a link.
bool removeEmptiedDirs(const Path& directory) {
    if (isLink(directory)) return Platform::removeFile(native(directory));
    // Not recursive, since each level calls this function itself; links to directories are in the
    // list and end at the test above.
    for (const Path& sub : getDirs(directory, {})) {
        if (!removeEmptiedDirs(sub)) return false;
    }
    return Platform::removeDirectory(native(directory));
}
} // namespace

bool removeDirRecursive(const Path& directory) {
    // A link to a directory is removed as a link; its target is left alone.
    if (isLink(directory)) return Platform::removeFile(native(directory));
    // Every file of the tree first, in listing order, then the folders.
    for (const Path& file : getFiles(directory, GetFiles::Recursive, {})) {
        // Links to directories are not in this list; removeEmptiedDirs takes them. The first
        // failure stops the removal, with what is left of the tree in place.
        if (!removeFile(file)) return false;
    }
    return removeEmptiedDirs(directory);
}

bool copyFile(const Path& from, const Path& to, Flags<CopyFile> flags) {
    // Comes before the identity test: a file copied onto itself is refused without Overwrite and
    // succeeds with it.
    if (!flags.has(CopyFile::Overwrite) && fileExists(to)) return false;
    // A file copied onto itself already holds its bytes: opening the target
    // for writing would empty the source before a byte was read.
    if (const Optional<FileId> source = fileId(from); source && source == fileId(to)) return true;
    try {
        FileInputStream in(from);
        FileOutputStream out(to);
        constexpr int64_t kBlock = 4096;
        char buffer[kBlock];
        for (;;) {
            const int64_t n = in.read(buffer, kBlock);
            if (n <= 0) break;
            out.write(buffer, n);
        }
        // A late write error has to surface here, because the destructor of out closes without
        // reporting.
        out.flush();
        return true;
    } catch (const Exception&) {
        return false;
    }
}

bool moveFile(const Path& from, const Path& to, Flags<CopyFile> flags) {
    if (!flags.has(CopyFile::Overwrite) && fileExists(to)) return false;
    return Platform::moveEntry(native(from), native(to));
}

int64_t forwardStreamToFile(BinaryInputStream& in, const Path& path) {
    return forwardStreamToFile(in, path, Function<void(int64_t)>());
}

int64_t forwardStreamToFile(BinaryInputStream& in, const Path& path, const Function<void(int64_t)>& progress) {
    // Opened outside the try: if opening fails, whatever stands at the path is not removed.
    FileOutputStream out(path);
    try {
        const int64_t total = forwardStreamTo(in, out, progress);
        // Closing inside the try treats an error that shows only on close like a failed write.
        out.close();
        return total;
    } catch (...) {
        // close throws on a stream that is not open, and it may itself have been what failed.
        // Errors of this second close are swallowed so that the throw below passes on the first
        // one. The file is closed before it is removed, since some systems refuse to delete an
        // open file.
        if (out.isOpen()) {
            try {
                out.close();
            } catch (...) {
            }
        }
        if (fileExists(path)) removeFile(path);
        throw;
    }
}

// Deletes in list order until the total is below the limit; equal is not enough. With files of 40,
// 30 and 30 bytes and a limit of 60, removing the first leaves 60, so the second goes too and 30
// remain.
Stack<Path> pruneDirectory(const Path& directory, uint64_t maxTotalBytes, const PruneSubset& subset,
                           Flags<PruneDirectory> flags) {
    Stack<Path> deleted;
    Stack<Path> files = getFiles(directory, GetFiles::Recursive,
                                 ArrayView<const String>(subset.extensions.data(), subset.extensions.size()));
    std::vector<std::pair<Path, uint64_t>> list;
    for (Path& file : files) {
        Optional<TimeStamp> created = getFileTimeStamp(file, TimeStampType::Creation);
        // A file without a time gets the largest value and sorts as the newest. Its time is read
        // above, before the path is moved into the list.
        list.emplace_back(std::move(file), created ? created->value : ~uint64_t(0));
    }
    if (flags.has(PruneDirectory::OldestFirst))
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    uint64_t total = 0;
    for (const auto& item : list) total += uint64_t(fileSize(item.first).valueOr(0));
    if (total < maxTotalBytes) return deleted;
    // Popped after the sum, so the spared file still counts towards the total. It is the newest
    // with OldestFirst, else the last one listed.
    if (flags.has(PruneDirectory::KeepLast) && !list.empty()) list.pop_back();
    for (const auto& [file, created] : list) {
        if (total < maxTotalBytes) break;
        // The size comes off first: a kept file, and one that cannot be
        // removed, count as gone.
        if (const Optional<int64_t> size = fileSize(file)) total -= std::min<uint64_t>(total, uint64_t(*size));
        bool kept = false;
        // Compares bare file names, so a listed name is kept in whichever folder of the tree it
        // lies.
        for (const String& name : subset.keep) kept = kept || StringView(name) == file.fileName();
        if (kept) continue;
        if (removeFile(file)) deleted.push(file);
    }
    return deleted;
}

// Affects the whole process: relative paths used afterwards resolve against the new directory.
bool setWorkingDirectory(const Path& path) { return Platform::changeDirectory(native(path)); }

void registerFileSystemObserver(WeakPtr<FileSystemObserver> observer) {
    Stack<WeakPtr<FileSystemObserver>>& list = observers();
    Stack<WeakPtr<FileSystemObserver>> alive;
    // Expired observers are dropped at each registration, the only place where the list shrinks.
    // The new one is added without a search for duplicates, so registering twice means being told
    // twice.
    for (WeakPtr<FileSystemObserver>& weak : list) {
        if (weak.lock()) alive.push(std::move(weak));
    }
    alive.push(std::move(observer));
    list = std::move(alive);
}

} // namespace Norix::Io
