/*
 * Turns the absolute file paths of a model into paths relative to one target folder, copying
 * outside files there through the caller's callbacks. A path is first looked up among the sources
 * already handled; a new one is named, checked, made unique and copied, and its outcome is stored.
 * The tables sit behind a shared pointer, so names taken through one copy of the collector are
 * taken for the others too.
 */
#include "NorixLib/io/AssetCollector.h"

#include <cstdio>
#include <map>

#include "NorixLib/io/FileSystem.h"
#include "NorixLib/io/VirtualFileSystem.h"

namespace Norix::Io {

namespace {
struct PathLess {
    bool operator()(const Path& a, const Path& b) const { return (a <=> b) < 0; }
};

String numberSuffix(int32_t count) {
    // At least three digits: 7 gives _007 and 1000 gives _1000.
    char digits[16];
    std::snprintf(digits, sizeof digits, "_%03d", static_cast<int>(count));
    return String::fromUtf8(digits, '?');
}
/// True when a link stands anywhere on the way from the folder to the file
/// below it (the file included): a copy would be written through it,
/// possibly outside the folder, whatever the name says.
bool passesThroughLink(const Path& folder, const Path& relative) {
    const StringView text = relative.genericStr().view();
    int32_t start = 0;
    // Runs one step past the text so that the last component is tested too: "a/b.png" checks "a"
    // and then "a/b.png".
    for (int32_t i = 0; i <= text.length(); ++i) {
        if (i < text.length() && text[i] != u'/') continue;
        if (i > start && isLink(folder / Path(String(text.getSubstr(0, i))))) return true;
        start = i + 1;
    }
    return false;
}
} // namespace

struct AssetCollector::State {
    NameCallback nameCallback;
    CopyCallback copyCallback;
    std::map<Path, Path, PathLess> sources;
    std::map<String, int32_t> nameCounts;
};

AssetCollector::AssetCollector(const Path& targetFolder, NameCallback nameCallback, CopyCallback copyCallback)
    : BasicPathResolver(targetFolder, SharedPtr<const IVirtualFileSystem>(makeSharedPtr<DirectoryVfs>(targetFolder))),
      m_state(makeSharedPtr<State>()) {
    m_state->nameCallback = std::move(nameCallback);
    m_state->copyCallback = std::move(copyCallback);
}

AssetCollector::AssetCollector(const AssetCollector& other)
    : BasicPathResolver(other.getBaseFolder(), other.getFileSystem()), m_state(other.m_state) {}

AssetCollector::~AssetCollector() = default;

Path AssetCollector::ensureUniqueTargetPath(const Path& name) {
    // Lower case, so that names differing only in case count as the same.
    const String key = name.genericStr().view().getLowerCase();
    for (;;) {
        // The first request for a.png gets the name itself and the second tries a_001.png; if that
        // is taken, the loop goes on with a_002.png.
        const int32_t count = m_state->nameCounts[key]++;
        if (count == 0) return name;
        auto [directory, stem, extension] = name.split(Path::SplitFlag::RemoveExtension);
        stem << numberSuffix(count);
        if (!extension.isEmpty()) stem << u'.' << extension;
        Path candidate = directory.genericStr().isEmpty() ? Path(stem) : directory / stem;
        // Claims the numbered name as well, so a later request for a_001.png itself is given a
        // number of its own.
        int32_t& used = m_state->nameCounts[candidate.genericStr().view().getLowerCase()];
        if (used == 0) {
            used = 1;
            return candidate;
        }
    }
}

Path AssetCollector::resolvePath(const Path& path) {
    if (!isValidAbsolutePath(path)) return path;
    const Path source = path.normalized();
    if (source.genericStr().view().startsWith(getBaseFolder().genericStr()) || !isFilePath(source)) {
        return makeRelativePath(source);
    }
    if (auto found = m_state->sources.find(source); found != m_state->sources.end()) return found->second;
    Path result = path;
    const Optional<Path> name = m_state->nameCallback(source);
    // A name that would place the copy outside the target folder is refused,
    // by its text and by the links already in the folder.
    const Path target = name ? name->resolveRelativeComponents() : Path();
    if (name && staysInsideFolder(*name) && isValidRelativePath(target) && isFilePath(target)) {
        const Path unique = ensureUniqueTargetPath(target);
        const Path destination = (getBaseFolder() / unique).resolveRelativeComponents();
        if (!passesThroughLink(getBaseFolder(), unique) && m_state->copyCallback(source, destination)) {
            result = unique;
        }
    }
    // Refused and failed sources are stored too, so the callbacks are not asked about them again.
    m_state->sources.emplace(source, result);
    return result;
}

} // namespace Norix::Io
