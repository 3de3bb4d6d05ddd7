// Regular expressions from arbitrary bytes: the pattern is the text before
// the first line feed, the subject the rest (UTF-8, so surrogates and
// non-ASCII units occur). Bad patterns and engine limits throw, which is
// fine; a crash or a sanitizer report is a finding.

#include <cstddef>
#include <cstdint>
#include <exception>

#include "NorixLib/string/String.h"
#include "NorixLib/utility/RegExp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) {
        return 0;
    }
    const char* bytes = reinterpret_cast<const char*>(data);
    size_t split = 0;
    while (split < size && bytes[split] != '\n') {
        ++split;
    }
    const Norix::String pattern = Norix::String::fromUtf8(bytes, int(split), '?');
    const Norix::String text =
        split < size ? Norix::String::fromUtf8(bytes + split + 1, int(size - split - 1), '?') : Norix::String();
    try {
        const Norix::RegExp re(pattern);
        const Norix::RegExpMatch whole = re.match(text);
        for (int i = 0; i < whole.size(); ++i) {
            if (whole[i].first() < 0 || whole[i].first() + whole[i].length() > text.length()) {
                __builtin_trap();
            }
        }
        const Norix::RegExpMatch found = re.search(text);
        (void)found;
        (void)re.replaceAll(text, Norix::String(u"<$1|$&|$`|$'|$$|$99>"));
        int64_t last = -1;
        (void)re.replaceAll(text, [&](const Norix::RegExpMatch& m) {
            if (m[0].first() < last) {
                __builtin_trap(); // matches run left to right
            }
            last = m[0].first();
            return Norix::String(m.string());
        });
    } catch (const std::exception&) {
    }
    return 0;
}
