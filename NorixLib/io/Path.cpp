/*
 * Treats paths as plain text: helpers find where the root, the file name and the extension lie,
 * and the members cut, join and compare on that basis. The file system is asked only for the real
 * path in normalized and for the working directory. Resolution sets the root aside first so that
 * ".." cannot remove it, and relative paths are formed from two resolved texts. File names and
 * extensions are returned as views, which last only while the path's own text stays unchanged.
 */
#include "NorixLib/io/Path.h"

#include <cwctype>

#include "NorixLib/base/Optional.h"
#include "NorixLib/platform/FileSystem.h"

namespace Norix::Io {

namespace {

String fromUtf8(const std::string& text) { return String::fromUtf8(text.c_str(), int(text.size()), '?'); }

/// Index where the extension's dot lies in the text, or none.
Optional<int> extensionDot(StringView text, int nameStart) {
    Optional<int> dot = text.findLastOf(u'.');
    // A dot that opens the name does not start an extension, so ".profile" has none. In
    // "dir.d/file" the dot at 3 lies before the name at 6 and is ignored as well.
    if (!dot || *dot <= nameStart) return NONE;
    return dot;
}

int fileNameStart(StringView text) {
    Optional<int> slash = text.findLastOf(u'/');
    if (!slash) return 0;
    if (*slash == 1 && text[0] == u'/') return int(text.length()); // //server: no file name
    return *slash + 1;
}

bool hasNoRootBreakers(StringView rest) { return !rest.findFirstOf(StringView(u"?:")); }

/// Length of "(UNC|/)/[^/]*/[^/]*/?" at the start of `text`, if it matches.
Optional<int> serverRootLength(StringView text) {
    // For "//srv/share/x" the slash after the server is at 5 and the one after the share at 11, so
    // the root is 12 long. "//srv/share" is all root, and "//srv" does not match.
    int i;
    if (text.startsWith(u"UNC/")) {
        i = 4;
    } else if (text.startsWith(u"//")) {
        i = 2;
    } else {
        return NONE;
    }
    Optional<int> slash = text.findFirstOf(u'/', i);
    if (!slash) return NONE;
    i = *slash + 1;
    Optional<int> next = text.findFirstOf(u'/', i);
    if (!next) return int(text.length());
    return *next + 1;
}

bool isDriveAt(StringView text) {
    return text.length() >= 2 && text[1] == u':' &&
           ((text[0] >= u'A' && text[0] <= u'Z') || (text[0] >= u'a' && text[0] <= u'z'));
}

/// The root's length as the pattern ^(//\?/)?([A-Za-z]:/?|(UNC|/)/[^/]*/[^/]*/?|/|)([^\?:]*)$ gives it,
/// or none when the text does not match.
Optional<int> rootLength(StringView text) {
    // Tries the long-path prefix first, then the text without it. Within each, the candidates go
    // from drive to empty root, and the first whose remainder has no "?" or ":" wins. "//?/C:/x"
    // gives 4 + 3 = 7, "C:a" gives 2 and "a/b" gives 0, while "ab:c" matches nothing.
    for (int prefix : {4, 0}) {
        if (prefix == 4 && !text.startsWith(u"//?/")) continue;
        StringView rest = text.getSubstr(prefix);
        Optional<int> candidates[4];
        if (isDriveAt(rest)) candidates[0] = rest.length() > 2 && rest[2] == u'/' ? 3 : 2;
        candidates[1] = serverRootLength(rest);
        if (rest.startsWith(u"/")) candidates[2] = 1;
        candidates[3] = 0;
        for (const Optional<int>& length : candidates) {
            if (length && hasNoRootBreakers(rest.getSubstr(*length))) return prefix + *length;
        }
    }
    return NONE;
}

bool hasForbiddenCharacter(StringView piece) {
    static const char16_t forbidden[] = u"\\:*?\"<>|\r\n\t\v\f\b\a";
    // The explicit length keeps the terminating zero out of the set; it must follow any change to
    // the list.
    return bool(piece.findFirstOf(StringView(forbidden, 15)));
}

} // namespace

// The first pass ignores case, then the shorter text goes first, and a last pass separates texts
// differing only in case: "a/B" comes before "a/b". Only identical texts are equivalent, which
// keeps this in step with operator==. Folding uses the C locale, so changing it can invalidate an
// existing sort.
std::weak_ordering Path::operator<=>(const Path& other) const noexcept {
    const StringView a = m_text, b = other.m_text;
    const int64_t common = std::min(a.length(), b.length());
    for (int64_t i = 0; i < common; ++i) {
        if (a[i] == b[i]) continue;
        const auto la = uint16_t(std::towlower(wint_t(a[i]))), lb = uint16_t(std::towlower(wint_t(b[i])));
        if (la != lb) return la < lb ? std::weak_ordering::less : std::weak_ordering::greater;
    }
    if (a.length() != b.length()) return a.length() < b.length() ? std::weak_ordering::less : std::weak_ordering::greater;
    // Same letters in another case: distinct paths here, ordered by their units.
    for (int64_t i = 0; i < common; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? std::weak_ordering::less : std::weak_ordering::greater;
    }
    return std::weak_ordering::equivalent;
}

Path& Path::operator/=(const Path& component) {
    // An empty component adds no separator either. A rooted component is appended like any other
    // and does not replace the left side, as it would in std::filesystem.
    if (component.m_text.isEmpty()) return *this;
    if (!m_text.isEmpty() && m_text[m_text.length() - 1] != u'/') m_text << u'/';
    m_text << component.m_text;
    return *this;
}

void Path::toDirectory() {
    if (!m_text.isEmpty() && m_text[m_text.length() - 1] != u'/') m_text << u'/';
}

StringView Path::fileName(Flags<SplitFlag> flags) const {
    const StringView text = m_text;
    const int start = fileNameStart(text);
    int end = int(text.length());
    if (flags.has(SplitFlag::RemoveExtension)) {
        // Only the last extension goes: "dir/a.tar.gz" gives "a.tar".
        if (Optional<int> dot = extensionDot(text, start)) end = *dot;
    }
    return text.getSubstr(start, end - start);
}

StringView Path::extension() const {
    const StringView text = m_text;
    Optional<int> dot = extensionDot(text, fileNameStart(text));
    return dot ? text.getSubstr(*dot + 1) : StringView();
}

// The result has no trailing slash except for "/" itself: "a/b" gives "a", "a/b/" gives "a/b", and
// "a" gives an empty path. "/" and "//srv" are their own parents, so a loop walking upwards has to
// stop when the path no longer changes.
Path Path::parentDirectory() const {
    const StringView text = m_text;
    Optional<int> last = text.findLastOf(u'/');
    if (!last) return Path();
    int l = *last;
    if (text.length() >= 2 && text.startsWith(u"//")) {
        Optional<int> first = text.findFirstOf(u'/', 2);
        // Keeps the server name whole: for "//srv" the last slash is at 1, but the cut is moved to
        // the text's end.
        l = std::max(l, first ? *first : int(text.length()));
    }
    if (l == 0) return Path(String(u"/"));
    return Path(String(text.getSubstr(0, l)));
}

std::tuple<Path, String, String> Path::split(Flags<SplitFlag> flags) const {
    return {parentDirectory(), String(fileName(flags)), String(extension())};
}

bool Path::isAbsolute() const { return m_text.view().startsWith(u"/") || isDriveAt(m_text); }

bool Path::isValid() const {
    Stack<StringView> pieces = m_text.view().explode(u"/");
    int first = 0, count = pieces.size();
    if (count > 0 && pieces[0].length() == 2 && pieces[0][1] == u':') {
        if (!isDriveAt(pieces[0])) return false;
        ++first;
    }
    // Two empty pieces at the front come from a leading "//", and a server name has to follow. A
    // single leading "/" does not take this branch, so its empty piece is refused in the loop
    // below.
    if (count - first > 2 && pieces[first].isEmpty() && pieces[first + 1].isEmpty()) {
        if (pieces[first + 2].isEmpty()) return false;
        first += 3;
    }
    // One trailing slash is allowed; an empty piece elsewhere, as in "a//b", is refused.
    if (count - first > 0 && pieces[count - 1].isEmpty()) --count;
    for (int i = first; i < count; ++i) {
        StringView piece = pieces[i];
        if (piece.isEmpty() || piece[0] == u' ' || piece[piece.length() - 1] == u' ') return false;
        if (piece != StringView(u".") && piece != StringView(u"..") && hasForbiddenCharacter(piece)) return false;
    }
    return true;
}

Path Path::resolveRelativeComponents() const {
    String root = getPathRoot(*this);
    StringView rest = m_text.view().getSubstr(root.length());
    // Done after rest has been cut, since rest depends on the length of the original root.
    if (root == StringView(u"/")) root = getPathRoot(workingDirectory());
    const bool trailing = rest.endsWith(u"/");
    Stack<StringView> pieces = rest.explode(u"/", StringView::ExplodeMode::SkipEmpty);
    Stack<StringView> kept;
    // Walking backwards, each ".." cancels the next ordinary piece met: "a/b/../c" keeps "c",
    // drops "b" and keeps "a", giving "a/c". Whatever is still pending at the front is dropped, so
    // "../a" becomes "a".
    int pending = 0;
    for (int i = pieces.size() - 1; i >= 0; --i) {
        StringView piece = pieces[i];
        if (piece == StringView(u".")) continue;
        if (piece == StringView(u"..")) {
            ++pending;
        } else if (pending > 0) {
            --pending;
        } else {
            kept.push(piece);
        }
    }
    String out = root;
    for (int i = kept.size() - 1; i >= 0; --i) {
        out << kept[i];
        if (i > 0 || trailing) out << u'/';
    }
    return Path(std::move(out));
}

Path Path::normalized() const {
    if (!m_text.isEmpty()) {
        // Asked first because links can make ".." lead elsewhere than the text suggests; the
        // textual form serves when no real path is returned.
        if (auto real = Platform::realPath(m_text.toStdString())) return Path(fromUtf8(*real));
    }
    return resolveRelativeComponents();
}

Path Path::getRelativeTo(const Path& base) const {
    if (!base.isAbsolute() || !isAbsolute()) return *this;
    const Path a = resolveRelativeComponents(), b = base.resolveRelativeComponents();
    Stack<StringView> pa = a.m_text.view().explode(u"/"), pb = b.m_text.view().explode(u"/");
    int i = 0, k = 0;
    // The last piece on either side is left out of the match, as it is a file name or the empty
    // piece after a trailing slash. k counts the characters matched, slashes included.
    while (i < pa.size() - 1 && i < pb.size() - 1 && pa[i] == pb[i]) {
        k += int(pa[i].length()) + 1;
        ++i;
    }
    // Nothing in common, as with two different drives, means that no relative path exists.
    if (i == 0) return *this;
    String out;
    // From "/a/d/" to "/a/b/c.txt" two pieces match and one folder is left, giving "../b/c.txt".
    // With the base "/a/d", "d" counts as a file and the result is "b/c.txt".
    for (int up = 0; up < pb.size() - i - 1; ++up) out << u"../";
    out << a.m_text.view().getSubstr(k);
    return Path(std::move(out));
}

// The extension is given without its dot, and an empty one removes the old: "dir/a.txt" with "md"
// gives "dir/a.md".
Path changeExtension(const Path& path, const String& extension) {
    auto [directory, stem, ignored] = path.split(Path::SplitFlag::RemoveExtension);
    if (!extension.isEmpty()) stem << u'.' << extension;
    return directory /= stem;
}

Path changeFileName(const Path& path, StringView stem) {
    const StringView oldStem = path.fileName(Path::SplitFlag::RemoveExtension);
    if (oldStem == stem) return path;
    String name(stem);
    if (!path.extension().isEmpty()) name << u'.' << path.extension();
    return path.parentDirectory() / Path(std::move(name));
}

Path getShortPath(const Path& path) { return path; }

String getPathRoot(const Path& path) {
    // An empty result can mean a relative path or a text that fits no root pattern, such as
    // "ab:c".
    Optional<int> length = rootLength(path.genericStr());
    return length ? String(path.genericStr().view().getSubstr(0, *length)) : String();
}

Path workingDirectory() { return Path(fromUtf8(Platform::currentDirectory())); }

String::CharBuffer<char> getPathAs8BitCharacters(const Path& path) { return path.platformStr(); }

} // namespace Norix::Io
