/*
 * Builds a list of hits from text, one hit for each line that is neither blank nor a comment.
 * readScriptedHitsFile loads a file and passes its text to parseScriptedHits, which has
 * TextFields::forEachLine cut it into words and readField store each word in the current hit. The
 * first bad line ends the parse and empties the list, so a failed parse hands over no partial
 * result.
 */
#include "zuno/shade/ScriptedHits.h"

#include <charconv>

#include "TextFields.h"

namespace Zuno {

using Hit = HostShadeContext::ScriptedHit;

namespace {

bool toUint64(std::string_view word, uint64_t& out) {
    // from_chars stops at the first character that is no digit, so the end check is what refuses
    // "12x"; an empty word fails through the status.
    const auto [end, status] = std::from_chars(word.data(), word.data() + word.size(), out);
    return status == std::errc() && end == word.data() + word.size();
}

/// One KEY=VALUE word into the hit; false when the key or its value is bad.
bool readField(std::string_view word, Hit& hit, bool& hasDistance, bool& hasGeometric) {
    // The first '=' splits the word, so "material=a=b" gives the name "a=b".
    const size_t equals = word.find('=');
    if (equals == std::string_view::npos) {
        return false;
    }
    const std::string_view key = word.substr(0, equals);
    const std::string_view value = word.substr(equals + 1);
    float v[3];
    if (key == "d") {
        hasDistance = TextFields::toFloat(value, hit.distance);
        return hasDistance;
    }
    // A malformed triple such as "n=1,2" skips this block, matches no later key and reaches the
    // final false.
    if ((key == "n" || key == "g" || key == "t") && TextFields::toTriple(value, v)) {
        const Norix::Dir d(v[0], v[1], v[2]);
        if (key == "n") {
            hit.shadingNormal = d;
        } else if (key == "g") {
            hit.geometricNormal = d;
            hasGeometric = true;
        } else {
            hit.transparency = Norix::Rgb{v[0], v[1], v[2]};
        }
        return true;
    }
    if (key == "node") {
        const size_t comma = value.find(',');
        // Cleared first, so "node=7" gives 7 and 0 even after an earlier "node=7,9" on the same
        // line. "node=7," is refused, as its second number is empty.
        hit.node.words[1] = 0;
        return toUint64(value.substr(0, comma), hit.node.words[0]) &&
               (comma == std::string_view::npos || toUint64(value.substr(comma + 1), hit.node.words[1]));
    }
    if (key == "material") {
        hit.materialName = Norix::String::fromUtf8(value.data(), int(value.size()), '?');
        return true;
    }
    if (key == "back" && (value == "0" || value == "1")) {
        hit.backside = value == "1";
        return true;
    }
    return false;
}

} // namespace

bool parseScriptedHits(std::string_view text, std::vector<Hit>& hits, std::string& error) {
    // Cleared before the size check, so text that is too long also leaves an empty list.
    hits.clear();
    if (text.size() > kMaxScriptedHitBytes) {
        error = "the hit list is longer than " + std::to_string(kMaxScriptedHitBytes) + " bytes";
        return false;
    }
    const bool read = TextFields::forEachLine(text, [&](size_t line, const std::vector<std::string_view>& w) {
        Hit hit;
        bool hasDistance = false, hasGeometric = false;
        for (const std::string_view word : w) {
            if (!readField(word, hit, hasDistance, hasGeometric)) {
                error = "line " + std::to_string(line) + ": bad field '" + std::string(word) + "'";
                return false;
            }
        }
        if (!hasDistance) {
            error = "line " + std::to_string(line) + ": a hit needs its distance d=";
            return false;
        }
        // Decided after the whole line is read, so g= and n= may come in either order.
        if (!hasGeometric) {
            hit.geometricNormal = hit.shadingNormal;
        }
        hits.push_back(std::move(hit));
        return true;
    });
    // Lines before the bad one have already added their hits.
    if (!read) {
        hits.clear();
    }
    return read;
}

bool readScriptedHitsFile(const std::string& path, std::vector<Hit>& hits, std::string& error) {
    std::string text;
    if (!TextFields::readFile(path, kMaxScriptedHitBytes, text, error)) {
        return false;
    }
    if (!parseScriptedHits(text, hits, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

} // namespace Zuno
