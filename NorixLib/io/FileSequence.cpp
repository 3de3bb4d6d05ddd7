/*
 * Builds a list of files ordered by frame number and answers lookups in it by binary search. The
 * constructors take entries with known frames, or paths that are numbered by their sorted place;
 * fromPattern cuts an example's name into prefix, number and suffix and collects the directory
 * entries that fit. The entries must stay ascending by frame, because lowerBound and upperBound
 * rely on it.
 */
#include "NorixLib/io/FileSequence.h"

#include <algorithm>
#include <set>

#include "NorixLib/io/FileSystem.h"

namespace Norix {

namespace {

/// Decimal digits with an optional minus sign as a 32-bit integer, or nothing.
Optional<int32_t> parseFrame(StringView text) {
    int64_t value = 0;
    int32_t i = 0;
    const bool negative = text.size() > 0 && text[0] == u'-';
    if (negative) {
        ++i;
    }
    // A lone minus sign or an empty text is no number.
    if (i >= text.size()) {
        return NONE;
    }
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') {
            return NONE;
        }
        value = value * 10 + (text[i] - u'0');
        // Checked at each digit, so value cannot overflow however long the text is. One past
        // INT32_MAX is let through for -2147483648; without the sign, the range check below turns
        // it down.
        if (value > int64_t(INT32_MAX) + 1) {
            return NONE;
        }
    }
    value = negative ? -value : value;
    if (value < INT32_MIN || value > INT32_MAX) {
        return NONE;
    }
    return int32_t(value);
}

} // namespace

FileSequence::FileSequence(ArrayView<const Entry> entries) {
    m_entries.reserve(int32_t(entries.size()));
    for (const Entry& entry : entries) {
        m_entries.add(entry);
    }
    // The sort is stable, so entries with equal frames keep the order given; duplicates stay,
    // unlike in fromPattern.
    sortByFrame();
}

FileSequence::FileSequence(ArrayView<const Io::Path> paths) {
    Stack<Io::Path> sorted;
    for (const Io::Path& path : paths) {
        sorted.add(path);
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Io::Path& a, const Io::Path& b) { return a < b; });
    // The index is the frame, so the list is ascending without a further sort.
    for (int32_t i = 0; i < sorted.size(); ++i) {
        m_entries.add(Entry{sorted[i], i});
    }
}

void FileSequence::sortByFrame() {
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const Entry& a, const Entry& b) { return a.frame < b.frame; });
}

Expected<FileSequence, String> FileSequence::fromPattern(const Io::Path& example, const RegExp& numberPattern) {
    const StringView stem = example.fileName(Io::Path::SplitFlag::RemoveExtension);
    const RegExpMatch match = numberPattern.search(stem);
    if (!match) {
        return Unexpected(String(u"No sequence number found in filename"));
    }
    // For shot_0001.exr and a pattern matching digits, start is 5 and last, which is inclusive, is
    // 8: the prefix is shot_ and the suffix .exr.
    const int32_t start = int32_t(match[0].first());
    const int32_t last = int32_t(match[0].last());
    const StringView prefix = stem.getSubstr(0, start);
    String suffix(stem.getSubstr(last + 1));
    const StringView extension = example.extension();
    if (!extension.isEmpty()) {
        suffix << u"." << extension;
    }
    static const RegExp number(String(u"-?\\d+"));

    // Every entry that is not a directory is a file here, as in any listing
    // of the io layer: links and special files included.
    // A bare file name lies in the working directory, and so do its
    // siblings, named as bare as it is.
    const Io::Path folder = example.parentDirectory();
    Stack<Io::Path> files = Io::getFiles(folder.genericStr().isEmpty() ? Io::Path(String(u".")) : folder);
    if (folder.genericStr().isEmpty()) {
        for (Io::Path& file : files) {
            file = Io::Path(String(file.fileName()));
        }
    }
    std::stable_sort(files.begin(), files.end(),
                     [](const Io::Path& a, const Io::Path& b) { return a < b; });

    FileSequence sequence;
    std::set<int32_t> seen;
    for (const Io::Path& file : files) {
        const StringView name = file.fileName();
        if (name.size() < start || !(name.getSubstr(0, start) == prefix)) {
            continue;
        }
        // The suffix is matched from the end. Requiring cut to lie past start keeps prefix and
        // suffix from overlapping and leaves at least one character for the number.
        const int32_t cut = name.size() - suffix.length();
        if (cut < 0 || !(name.getSubstr(cut) == suffix.view()) || cut - start <= 0) {
            continue;
        }
        const StringView middle = name.getSubstr(start, cut - start);
        if (!number.match(middle)) {
            continue;
        }
        // Leading zeros vanish here, so shot_2.exr and shot_0002.exr are both frame 2; the first
        // in path order stays and the other is dropped.
        const Optional<int32_t> frame = parseFrame(middle);
        if (!frame || !seen.insert(*frame).second) {
            continue;
        }
        sequence.m_entries.add(Entry{file, *frame});
    }
    sequence.sortByFrame();
    return sequence;
}

// With frames 1, 3 and 5, a search for 3 gives entry 3 here and entry 5 from upperBound; for 6
// both return nothing. The iterator points into m_entries and is valid only as long as that list
// is.
Optional<FileSequence::Iterator> FileSequence::lowerBound(int frame) const {
    const Entry* it = std::lower_bound(m_entries.begin(), m_entries.end(), frame,
                                       [](const Entry& e, int f) { return e.frame < f; });
    return it == m_entries.end() ? Optional<Iterator>() : Optional<Iterator>(it);
}

Optional<FileSequence::Iterator> FileSequence::upperBound(int frame) const {
    const Entry* it = std::upper_bound(m_entries.begin(), m_entries.end(), frame,
                                       [](int f, const Entry& e) { return f < e.frame; });
    return it == m_entries.end() ? Optional<Iterator>() : Optional<Iterator>(it);
}

} // namespace Norix
