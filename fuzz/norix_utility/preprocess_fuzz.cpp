// Feeds arbitrary text to the preprocessor (with its condition expressions
// and macro expansion) and to the source parser without a formatter. Any
// result is fine; a crash, a hang or a sanitizer report is a finding.

#include <cstddef>
#include <cstdint>

#include "NorixLib/string/String.h"
#include "NorixLib/utility/parsers/CppParser.h"
#include "NorixLib/utility/parsers/PreprocessorExpression.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) {
        return 0;
    }
    const Norix::String text =
        Norix::String::fromUtf8(reinterpret_cast<const char*>(data), int(size), '?');
    Norix::CppParser parser({});
    (void)parser.parseFile(text, u"fuzz.h");

    // The first line alone as a condition, through every step.
    const Norix::StringView first = text.view().explode(u"\n")[0];
    const auto replaced = Norix::replaceDefined(Norix::String(first), [](Norix::StringView name) {
        return name.size() % 2 == 0;
    });
    if (replaced) {
        const auto tokens = Norix::tokenizeExpression(*replaced);
        if (tokens) {
            const auto postfix = Norix::toPostfix(*tokens);
            if (postfix) {
                (void)Norix::evaluatePostfix(*postfix, {});
            }
        }
    }
    return 0;
}
