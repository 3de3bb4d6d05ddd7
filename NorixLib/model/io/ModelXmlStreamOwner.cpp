/*
 * Finds which manifest in a folder claims a stream id by searching files as plain text, without
 * parsing XML. The id lookup and the manifest scan share one bounded reader, which turns a library
 * exception into "nothing". An id read from a stream file can be passed on to the scan of the
 * neighbouring manifests.
 */
#include "NorixLib/model/io/ModelXmlStreamOwner.h"

#include <algorithm>
#include <string>
#include <utility>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/FileStream.h"
#include "NorixLib/io/FileSystem.h"

namespace Norix::Detail {

namespace {

// A stream file names its id in its first line; a manifest is a short list.
constexpr int64_t kStreamHeadBytes = 4096;
constexpr int64_t kManifestBytes = 16 << 20;

/// Up to `limit` bytes from the start of a regular file; nothing when it
/// cannot be read.
Optional<std::string> readHead(const Io::Path& file, int64_t limit) {
    try {
        Io::Detail::refuseSpecialFile(file);
        Io::FileInputStream input(file);
        std::string bytes;
        char buffer[4096];
        while (int64_t(bytes.size()) < limit) {
            // The request shrinks near the limit, so the text cannot exceed it: with a limit of
            // 4096 and 4000 bytes read, at most 96 more are asked for.
            const int64_t n = input.read(buffer, std::min<int64_t>(sizeof buffer, limit - int64_t(bytes.size())));
            if (n <= 0) break;
            bytes.append(buffer, size_t(n));
        }
        return bytes;
    } catch (const Exception&) {
        return {};
    }
}

/// The text of an attribute inside the first element of that name.
Optional<std::string> attributeOf(const std::string& text, const std::string& element, const std::string& name) {
    const size_t start = text.find("<" + element);
    if (start == std::string::npos) return {};
    const size_t end = text.find('>', start);
    // The leading space keeps longer names from matching: a search for id passes over grid="7".
    const std::string key = " " + name + "=\"";
    const size_t at = text.find(key, start);
    // A match beyond the closing bracket belongs to a later element. If the text ends before any
    // bracket, the match counts.
    if (at == std::string::npos || (end != std::string::npos && at > end)) return {};
    const size_t value = at + key.size();
    const size_t close = text.find('"', value);
    if (close == std::string::npos) return {};
    return text.substr(value, close - value);
}

} // namespace

Optional<String> storedXmlStreamId(const Io::Path& file) {
    if (!Io::fileExists(file)) return {};
    const Optional<std::string> head = readHead(file, kStreamHeadBytes);
    if (!head) return {};
    const Optional<std::string> id = attributeOf(*head, "model-stream", "id");
    if (!id) return {};
    return String::fromUtf8(id->data(), int(id->size()), 0);
}

std::string readManifestText(const Io::Path& manifest) {
    if (!Io::fileExists(manifest)) return {};
    Optional<std::string> text = readHead(manifest, kManifestBytes);
    if (!text || text->find("<model-manifest") == std::string::npos) return {};
    return std::move(*text);
}

bool manifestTextListsStream(const std::string& manifestText, const String& id) {
    // The quotes pin the whole value, so id 7 matches neither id="17" nor id="70".
    return !manifestText.empty() && manifestText.find(" id=\"" + id.toStdString() + "\"") != std::string::npos;
}

Optional<Io::Path> otherManifestListing(const Io::Path& own, const String& id) {
    for (const Io::Path& file : Io::getFiles(own.parentDirectory())) {
        // Comparing file names is enough, as both files are in one folder. A file that is no
        // manifest gives empty text and lists nothing.
        if (file.fileName() != own.fileName() && manifestTextListsStream(readManifestText(file), id)) return file;
    }
    return {};
}

} // namespace Norix::Detail
