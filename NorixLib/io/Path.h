#pragma once
// A file-system path held as one text in the generic form: "/" separates,
// "\" is turned into "/" on construction. Joining, splitting and comparing
// are text operations; only isAbsolute, normalized and the working directory
// look at the system. See io/README.md for how equality behaves here.

#include <compare>
#include <tuple>
#include <utility>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Flags.h"
#include "NorixLib/string/String.h"
#include "NorixLib/string/StringView.h"

namespace Norix::Io {

class NORIX_API Path {
public:
    enum class SplitFlag : uint32_t { RemoveExtension = 1 };

    Path() = default;
    explicit Path(String text) : m_text(std::move(text)) { m_text.replaceAll(u"\\", u"/"); }

    const String& genericStr() const noexcept { return m_text; }
    /// The path in the system's form: on this system the generic form itself.
    String nativeStr() const { return m_text; }
    /// The native form as UTF-8 bytes for system calls (empty path: empty buffer).
    String::CharBuffer<char> platformStr() const { return m_text.toUtf8('?'); }

    /// Exact, case-sensitive equality: names differing in case are two files here.
    bool operator==(const Path& other) const noexcept { return m_text == other.m_text; }
    /// Case-insensitive order; texts differing only in case order by their units.
    std::weak_ordering operator<=>(const Path& other) const noexcept;

    Path& operator/=(const Path& component);
    Path& operator/=(const String& component) { return *this /= Path(component); }
    Path operator/(const Path& component) const { return Path(*this) /= component; }
    Path operator/(const String& component) const { return Path(*this) /= Path(component); }

    void clear() noexcept { m_text.clear(); }
    /// Appends "/" unless empty or already ending with one.
    void toDirectory();

    StringView fileName(Flags<SplitFlag> flags = {}) const;
    StringView extension() const;
    Path parentDirectory() const;
    /// (parent directory, file name with the flags, extension).
    std::tuple<Path, String, String> split(Flags<SplitFlag> flags = {}) const;

    /// Begins with a separator or with a drive letter and colon.
    bool isAbsolute() const;
    bool isValid() const;
    /// Removes ".", ".." and empty components; ".." never climbs above the root.
    Path resolveRelativeComponents() const;
    /// The real path of an existing file (links resolved), else resolveRelativeComponents.
    Path normalized() const;
    /// This path relative to `base` (a file unless it ends with "/"), or unchanged.
    Path getRelativeTo(const Path& base) const;

private:
    String m_text;
};

NORIX_API Path changeExtension(const Path& path, const String& extension);
NORIX_API Path changeFileName(const Path& path, StringView stem);
/// The path itself: this system has no short names.
NORIX_API Path getShortPath(const Path& path);
/// Long-path prefix, drive, server share or "/"; empty for a relative path.
NORIX_API String getPathRoot(const Path& path);
NORIX_API Path workingDirectory();
/// The native form as UTF-8: names are never squeezed through an 8-bit table.
NORIX_API String::CharBuffer<char> getPathAs8BitCharacters(const Path& path);

} // namespace Norix::Io
