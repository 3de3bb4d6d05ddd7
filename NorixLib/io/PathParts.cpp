#include "NorixLib/io/PathParts.h"

namespace Norix::Io {

namespace {
/// Index of the dot that starts the extension of `name`, if any.
Optional<int> extensionDot(StringView name) {
    const Optional<int> dot = name.findLastOf(u'.');
    if (!dot || *dot == 0) {
        return NONE;
    }
    return dot;
}
} // namespace

StringView fileNameOf(const Path& path, bool withoutExtension) {
    const StringView text = path.str();
    const Optional<int> slash = text.findLastOf(u'/');
    StringView name = slash ? text.getSubstr(*slash + 1) : text;
    if (withoutExtension) {
        if (const Optional<int> dot = extensionDot(name)) {
            name = name.getSubstr(0, *dot);
        }
    }
    return name;
}

StringView extensionOf(const Path& path) {
    const StringView name = fileNameOf(path);
    const Optional<int> dot = extensionDot(name);
    return dot ? name.getSubstr(*dot + 1) : StringView();
}

Path parentDirectoryOf(const Path& path) {
    const StringView text = path.str();
    const Optional<int> slash = text.findLastOf(u'/');
    if (!slash) {
        return Path();
    }
    return Path(String(text.getSubstr(0, *slash == 0 ? 1 : *slash)));
}

std::weak_ordering comparePaths(const Path& a, const Path& b) { return StringView::compareCi(a.str(), b.str()); }

} // namespace Norix::Io
