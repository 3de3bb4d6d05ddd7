/*
 * Sorts the words of a verb into options and plain arguments in one pass of the constructor; the
 * accessors then search the recorded options. The first error is printed at once, clears the ok
 * flag and ends the pass, so callers check ok() before using the rest. Values and arguments are
 * pointers into the given words, which must outlive this object.
 */
#include "ProbeOptions.h"

#include <cstring>
#include <optional>

#include "ProbeOutput.h"

namespace NorixProbe {

VerbOptions::VerbOptions(std::span<char* const> args, std::initializer_list<Accepted> accepted) {
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size() && ok_; ++i) {
        const char* word = args[i];
        if (optionsEnded || std::strncmp(word, "--", 2) != 0) {
            arguments_.push_back(word);
            continue;
        }
        // Only the first "--" is dropped; a later one becomes an argument like any other word.
        if (word[2] == '\0') {
            optionsEnded = true;
            continue;
        }
        const char* equals = std::strchr(word, '=');
        const std::string name = equals ? std::string(word + 2, equals) : std::string(word + 2);
        const Accepted* option = nullptr;
        for (const Accepted& a : accepted) {
            if (name == a.name) option = &a;
        }
        if (!option) {
            ok_ = false;
            optionError("unknown option '%s'", word);
        } else if (!option->takesValue && equals) {
            ok_ = false;
            optionError("option '--%s' takes no value", name.c_str());
        } else if (option->takesValue && !equals && i + 1 == args.size()) {
            ok_ = false;
            optionError("option '--%s' needs a value", name.c_str());
        } else {
            // "--level 3 x" records 3 and steps over it, leaving x as an argument. The next word
            // is taken even if it begins with dashes, and it exists because the branch above
            // caught the last position. "--level=" records an empty string, a flag records null.
            given_.push_back({name, option->takesValue ? (equals ? equals + 1 : args[++i]) : nullptr});
        }
    }
}

bool VerbOptions::has(const char* name) const {
    for (const Given& g : given_) {
        if (g.name == name) return true;
    }
    return false;
}

// Null stands for an absent option and for a flag alike, so flags are tested with has(). After
// "--level 3 --level 5" this returns 5.
const char* VerbOptions::value(const char* name) const {
    const char* last = nullptr;
    for (const Given& g : given_) {
        if (g.name == name) last = g.value;
    }
    return last;
}

std::vector<const char*> VerbOptions::values(const char* name) const {
    std::vector<const char*> all;
    for (const Given& g : given_) {
        if (g.name == name) all.push_back(g.value);
    }
    return all;
}

bool VerbOptions::number(const char* name, int64_t low, int64_t high, int64_t& out) {
    const char* text = value(name);
    if (!text) return true;
    const std::string option = std::string("--") + name;
    const std::optional<int64_t> parsed = wholeNumber(option.c_str(), text, low, high);
    if (!parsed) {
        ok_ = false;
        return false;
    }
    out = *parsed;
    return true;
}

} // namespace NorixProbe
