// Verbs of the general utilities: preprocess, regex, acv-dump, sequence.

#include <cstdio>
#include <cstring>
#include <string>

#include "NorixLib/io/CurveFile.h"
#include "NorixLib/io/FileSequence.h"
#include "NorixLib/io/FileSystem.h"
#include "NorixLib/io/TextStream.h"
#include "NorixLib/platform/FileAccess.h"
#include "NorixLib/utility/RegExp.h"
#include "NorixLib/utility/parsers/CppPreprocessor.h"
#include "ProbeOutput.h"
#include "Verbs.h"

namespace NorixProbe {
namespace {

using Norix::String;

// Works in three steps: it collects the file name and the macros, reads and decodes the file, then
// prints the preprocessed lines. Macros are set while the arguments are scanned, so they may stand
// before or after FILE.
int preprocessVerb(std::span<char* const> args) {
    if (args.empty()) {
        return usageError("preprocess FILE [-D NAME[=VALUE]]...");
    }
    const char* file = nullptr;
    Norix::CppPreprocessor preprocessor([](Norix::StringView message, Norix::StringView name) {
        std::fprintf(stderr, "%s: %s", String(name).toStdString().c_str(), String(message).toStdString().c_str());
        // Adds a newline only if the message lacks one, so each message ends its line without
        // leaving a blank one.
        if (!message.endsWith(u"\n")) {
            std::fputc('\n', stderr);
        }
    });
    for (size_t i = 0; i < args.size(); ++i) {
        const char* arg = args[i];
        const char* definition = nullptr;
        if (std::strcmp(arg, "-D") == 0) {
            if (i + 1 >= args.size()) {
                return usageError("preprocess FILE [-D NAME[=VALUE]]...");
            }
            // Takes the next argument as the definition and steps over it, so that it is not read
            // as the file name in the next round.
            definition = args[++i];
        } else if (std::strncmp(arg, "-D", 2) == 0) {
            // The joined form: "-DNAME=2" leaves "NAME=2" once the two characters are skipped.
            definition = arg + 2;
        } else if (file == nullptr) {
            // The first argument that is not a definition is the file; a second one is refused
            // below.
            file = arg;
            continue;
        } else {
            return usageError("preprocess FILE [-D NAME[=VALUE]]...");
        }
        // Splits at the first '=', so a value may contain that sign: "X=a=b" defines X as "a=b".
        const char* equals = std::strchr(definition, '=');
        Norix::MacroDefinition macro;
        macro.name = equals ? String::fromUtf8(definition, int(equals - definition), '?') : fromUtf8(definition);
        // A name alone gets the body 1, as is usual for compilers, whereas "X=" gets an empty
        // body. The two differ for a test such as #if X.
        macro.body = equals ? fromUtf8(equals + 1) : String(u"1");
        if (macro.name.isEmpty()) {
            return usageError("preprocess FILE [-D NAME[=VALUE]]...");
        }
        preprocessor.setPermanentMacro(macro);
    }
    if (file == nullptr) {
        return usageError("preprocess FILE [-D NAME[=VALUE]]...");
    }
    const Norix::Platform::FileBytes read = Norix::Platform::readWholeFile(file);
    if (!read.bytes) {
        std::fprintf(stderr, "norix_probe preprocess: cannot read %s: %s\n", file, read.error.c_str());
        return 1;
    }
    const String text = Norix::Detail::decodeText(read.bytes->data(), int64_t(read.bytes->size()));
    const auto result = preprocessor.preprocess(text, fromUtf8(file));
    if (!result) {
        std::fprintf(stderr, "norix_probe preprocess: %s: %s\n", file, result.error().toString().toStdString().c_str());
        return 1;
    }
    for (const Norix::PreprocessedLine& line : result->lines) {
        // Inactive lines are kept and printed as comments. The << binds tighter than the
        // conditional, so the prefix goes only to them.
        printLine(line.isActive ? line.text : String(u"// ") << line.text);
    }
    return 0;
}

// Prints one line per match and nothing when there is none, which is still a success. A pattern
// that is refused by an exception ends with 1.
int regexVerb(std::span<char* const> args) {
    if (args.size() != 2) {
        return usageError("regex PATTERN TEXT");
    }
    try {
        const Norix::RegExp re(fromUtf8(args[0]));
        // Every non-overlapping match, found as replaceAll finds them.
        re.replaceAll(fromUtf8(args[1]), [&](const Norix::RegExpMatch& m) {
            for (int i = 0; i < m.size(); ++i) {
                // Writes a pair of numbers, first position and length, for each item of the match.
                // Only the first pair goes without a leading space, so a match of three items
                // gives six numbers on one line.
                std::printf(i == 0 ? "%lld %lld" : " %lld %lld", (long long)m[i].first(), (long long)m[i].length());
            }
            std::printf("\n");
            return String();
        });
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "norix_probe regex: %s\n", e.what());
        return 1;
    }
}

// Prints a heading for each curve, numbered from 0, followed by its control points, one per line.
int acvDumpVerb(std::span<char* const> args) {
    if (args.size() != 1) {
        return usageError("acv-dump FILE");
    }
    const Norix::Io::Path file(fromUtf8(args[0]));
    try {
        // The curve reader refuses a FIFO, socket or device without a
        // reason; say which it was.
        Norix::Io::Detail::refuseSpecialFile(file);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "norix_probe acv-dump: %s\n", e.what());
        return 1;
    }
    // Loading reports failure as a value, unlike the check above, which throws; hence the two
    // separate error paths.
    const Norix::Expected<Norix::Curves, String> curves = Norix::loadCurves(file);
    if (!curves) {
        std::fprintf(stderr, "norix_probe acv-dump: %s\n", curves.error().toStdString().c_str());
        return 1;
    }
    for (int32_t i = 0; i < curves->curves.size(); ++i) {
        const Norix::Curve& curve = curves->curves[i];
        std::printf("curve %d: %d points\n", i, curve.controlPoints().size());
        for (const Norix::Vector2& point : curve.controlPoints()) {
            // %g keeps six significant digits at most, so a coordinate of 0.3333333 appears as
            // 0.333333.
            std::printf("%g %g\n", double(point.x), double(point.y));
        }
    }
    return 0;
}

// Builds a sequence from one example file and prints each entry's frame number and path.
int sequenceVerb(std::span<char* const> args) {
    if (args.empty() || args.size() > 2) {
        return usageError("sequence EXAMPLE_FILE [NUMBER_PATTERN]");
    }
    try {
        // Without a second argument the number is any run of digits. The expression is built
        // inside the try block so that a malformed pattern is reported as an error of the verb.
        const Norix::RegExp number(args.size() == 2 ? fromUtf8(args[1]) : String(u"\\d+"));
        const auto sequence = Norix::FileSequence::fromPattern(Norix::Io::Path(fromUtf8(args[0])), number);
        // Failure to form a sequence comes back as a value, not as an exception, and so needs its
        // own check here.
        if (!sequence) {
            std::fprintf(stderr, "norix_probe sequence: %s\n", sequence.error().toStdString().c_str());
            return 1;
        }
        for (const Norix::FileSequence::Entry& entry : sequence->entries()) {
            std::printf("%d %s\n", entry.frame, entry.path.genericStr().toStdString().c_str());
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "norix_probe sequence: %s\n", e.what());
        return 1;
    }
}

} // namespace

// The help texts repeat the usage strings in the verbs and must change with them; the row of nulls
// ends the table.
const Verb kUtilityVerbs[] = {
    {"preprocess", "FILE [-D NAME[=VALUE]]...", preprocessVerb},
    {"regex", "PATTERN TEXT", regexVerb},
    {"acv-dump", "FILE", acvDumpVerb},
    {"sequence", "EXAMPLE_FILE [NUMBER_PATTERN]", sequenceVerb},
    {nullptr, nullptr, nullptr},
};

} // namespace NorixProbe
