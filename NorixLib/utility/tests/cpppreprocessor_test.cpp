#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "NorixLib/utility/parsers/CppParser.h"
#include "NorixLib/utility/parsers/CppPreprocessor.h"
#include "NorixLib/testing/platform/RunsWithin.h"

using namespace Norix;

namespace {

struct Outcome {
    Expected<PreprocessedCppFile, ParseError> result;
    std::vector<std::string> warnings;
};

Outcome preprocess(const char16_t* text, CppPreprocessor* shared = nullptr) {
    std::vector<std::string> warnings;
    CppPreprocessor own([&](StringView message, StringView file) {
        warnings.push_back(String(file).toStdString() + ": " + String(message).toStdString());
    });
    CppPreprocessor& p = shared != nullptr ? *shared : own;
    Expected<PreprocessedCppFile, ParseError> result = p.preprocess(text, u"t.h");
    return Outcome{std::move(result), std::move(warnings)};
}

std::vector<bool> activity(const PreprocessedCppFile& file) {
    std::vector<bool> out;
    for (const PreprocessedLine& line : file.lines) {
        out.push_back(line.isActive);
    }
    return out;
}

} // namespace

TEST(CppPreprocessor, ActiveRegions) {
    const struct {
        const char16_t* text;
        std::vector<bool> active;
    } cases[] = {
        {u"#ifdef X\na\n#endif", {true, false, true}},
        {u"#ifndef X\na\n#else\nb\n#endif", {true, true, true, false, true}},
        {u"#if 0\na\n#elif 1\nb\n#else\nc\n#endif", {true, false, true, true, true, false, true}},
        {u"#if 1\na\n#elif BAD(\nb\n#endif", {true, true, true, false, true}},
        {u"#define X 1\n#if X == 1 && defined(X)\na\n#endif", {true, true, true, true}},
        // Conditions inside an inactive region are evaluated; its lines stay inactive.
        {u"#if 0\n#if 1\na\n#elif 1\nb\n#else\nc\n#endif\n#elif 1\nd\n#endif",
         {true, true, false, true, false, true, false, true, true, true, true}},
    };
    for (const auto& c : cases) {
        const Outcome run = preprocess(c.text);
        ASSERT_TRUE(run.result.hasValue()) << String(c.text) << ": " << run.result.error().toString();
        EXPECT_EQ(activity(*run.result), c.active) << String(c.text);
    }
}

TEST(CppPreprocessor, DirectivesInInactiveRegionsTakeEffect) {
    const Outcome run = preprocess(u"#if 0\n#define X 1\n#undef __cplusplus\n#include <v> // c\n#pragma once\n#endif\n"
                                   u"#ifdef X\na\n#endif\n__cplusplus X");
    ASSERT_TRUE(run.result.hasValue()) << run.result.error().toString();
    const PreprocessedCppFile& file = *run.result;
    EXPECT_EQ(activity(file), (std::vector<bool>{true, false, false, false, false, true, true, true, true, true}));
    EXPECT_EQ(file.lines[9].text, u"__cplusplus 1");
    ASSERT_EQ(file.macros.size(), 1);
    EXPECT_EQ(file.macros.begin()->first, u"X");
    ASSERT_EQ(file.includes.size(), 1);
    EXPECT_EQ(file.includes[0].path, u"v");
    EXPECT_FALSE(file.includes[0].isActive);
    ASSERT_EQ(file.pragmaOnceLines.size(), 1);
    EXPECT_EQ(file.pragmaOnceLines[0], 4);
}

TEST(CppPreprocessor, Macros) {
    const Outcome run = preprocess(u"#define X 1\n#define X 2\nX\n#define M(a) \\\n  (a+1)\nM(2)\n#undef X\nX");
    ASSERT_TRUE(run.result.hasValue());
    const PreprocessedCppFile& file = *run.result;
    EXPECT_EQ(file.lines[2].text, u"1");
    EXPECT_EQ(file.lines[4].text, u"  (a+1)");
    EXPECT_EQ(file.lines[5].text, u"(2+1)");
    EXPECT_EQ(file.lines[7].text, u"X");
    ASSERT_EQ(file.macros.size(), 1);
    EXPECT_EQ(file.macros.begin()->second.body, u"(a+1)");
    EXPECT_EQ(file.lines[0].text, u"#define X 1");
    // An unclosed parameter list defines a macro with an empty body.
    const Outcome unclosed = preprocess(u"#define F(a\nF(1) x");
    ASSERT_TRUE(unclosed.result.hasValue());
    EXPECT_EQ(unclosed.result->lines[1].text, u" x");
}

TEST(CppPreprocessor, Errors) {
    const struct {
        const char16_t* text;
        Optional<int32_t> line;
        const char16_t* message;
    } cases[] = {
        {u"#else", NONE, u"Mismatched #else without any #if/#ifdef"},
        {u"a\n#elif 1", NONE, u"Mismatched #elif without any #if/#ifdef"},
        {u"#endif", NONE, u"Mismatched #endif without any #if/#ifdef"},
        {u"a\nb\nc\n#if (1\n#endif", 3, u"Malformed expression, mismatched parenthesis"},
        {u"#if 0\n#elif 1 +\n#endif", 1, u"Malformed expression, operator '+' misses an operand"},
        // Conditions fail inside inactive regions too.
        {u"#if 0\n#if (1\n#endif\n#endif", 1, u"Malformed expression, mismatched parenthesis"},
        {u"#if 0\n#if 1\n#elif 1 / 0\n#endif\n#endif", 2, u"Division by zero in expression"},
    };
    for (const auto& c : cases) {
        const Outcome run = preprocess(c.text);
        ASSERT_FALSE(run.result.hasValue()) << String(c.text);
        EXPECT_EQ(run.result.error().line, c.line) << String(c.text);
        EXPECT_EQ(run.result.error().message, c.message) << String(c.text);
    }
    EXPECT_EQ((ParseError{3, String(u"bad")}.toString()), u"line 3: bad");
    EXPECT_EQ((ParseError{NONE, String(u"bad")}.toString()), u"bad");
}

// A continued #define joins the raw lines after it, however long; #define
// lines continuing into one another would each join all later ones, which
// is refused once the joined text outgrows the file by the fixed slack.
TEST(CppPreprocessor, ContinuedDefinesJoinBoundedText) {
    std::u16string longMacro = u"#define LONG(a) \\\n";
    const std::u16string piece(60, u'x');
    for (int i = 0; i < 20000; ++i) {
        longMacro += piece + u" \\\n";
    }
    longMacro += u"a\nLONG(1)";
    const Outcome ordinary = preprocess(longMacro.c_str());
    ASSERT_TRUE(ordinary.result.hasValue()) << ordinary.result.error().toString();
    const PreprocessedCppFile& file = *ordinary.result;
    EXPECT_EQ(file.lines.size(), 20003);
    ASSERT_EQ(file.macros.size(), 1);
    EXPECT_EQ(file.macros.begin()->second.body.length(), 20000 * 61 + 1);
    EXPECT_EQ(file.lines[20001].text, u"a");

    for (const char16_t* region : {u"", u"#if 0\n"}) {
        std::u16string chained = region;
        for (int i = 0; i < 2000; ++i) {
            const std::string name = "A" + std::to_string(i);
            chained += u"#define " + std::u16string(name.begin(), name.end()) + u" \\\n";
        }
        const Outcome refused = preprocess(chained.c_str());
        ASSERT_FALSE(refused.result.hasValue()) << String(region);
        ASSERT_TRUE(refused.result.error().line.hasValue());
        EXPECT_LT(*refused.result.error().line, 2000);
        EXPECT_EQ(refused.result.error().message,
                  u"Continued #define lines join too much text: more than the file's length plus 1048576 characters");
    }
}

namespace {

using Norix::Testing::kSanitized;
using Norix::Testing::runsWithin;

/// "#define X " with a body of `bodyLength` 'a's, "#define Z abcd", then
/// `uses` lines "X" and `small` lines "Z", each ending in "\n".
std::u16string longMacroUses(int bodyLength, int uses, int small) {
    std::u16string text = u"#define X " + std::u16string(bodyLength, u'a') + u"\n#define Z abcd\n";
    for (int i = 0; i < uses; ++i) {
        text += u"X\n";
    }
    for (int i = 0; i < small; ++i) {
        text += u"Z\n";
    }
    return text;
}

const char16_t* const kExpansionLimit =
    u"Macro expansion adds too much text: more than the file's length plus 16777216 characters";

} // namespace

// Every expanded line is kept, so the text expansion adds to one file is
// bounded: its length plus 16 Mi characters. Seventeen uses of a body of
// 2^20 + 1 characters add 17 Mi - 17 more than the file holds beyond them;
// 61 uses of "Z" (each line adds 3 and costs 2 of the file's length) fill
// the limit exactly, and one more use passes it.
TEST(CppPreprocessor, ExpansionOfOneFileIsBounded) {
    const int body = (1 << 20) + 1;
    const Outcome atLimit = preprocess(longMacroUses(body, 17, 61).c_str());
    ASSERT_TRUE(atLimit.result.hasValue()) << atLimit.result.error().toString();
    EXPECT_EQ(atLimit.result->lines.size(), 2 + 17 + 61 + 1);
    EXPECT_EQ(atLimit.result->lines[2].text.length(), body);
    EXPECT_EQ(atLimit.result->lines[79].text, u"abcd");

    const Outcome past = preprocess(longMacroUses(body, 17, 62).c_str());
    ASSERT_FALSE(past.result.hasValue());
    EXPECT_EQ(past.result.error().line, Optional<int32_t>(80));
    EXPECT_EQ(past.result.error().message, kExpansionLimit);
}

// A 1 Mi-character macro used on 4,000 lines once grew to gigabytes and
// ended the process on a failed allocation; under a memory limit it is now
// refused at its 18th use, and a file that needs more memory than the
// process may take is an error, not an exception.
TEST(CppPreprocessor, HostileExpansionIsAnErrorUnderAMemoryLimit) {
    EXPECT_TRUE(runsWithin(int64_t(256) << 20, [] {
        const Outcome run = preprocess(longMacroUses(1 << 20, 4000, 0).c_str());
        return !run.result.hasValue() && run.result.error().message == StringView(kExpansionLimit) &&
               run.result.error().line == Optional<int32_t>(19);
    }));
    if (kSanitized) {
        GTEST_SKIP() << "no memory limit under sanitizers";
    }
    const std::u16string within = longMacroUses(1 << 20, 16, 0);
    EXPECT_TRUE(runsWithin(int64_t(24) << 20, [&within] {
        const Outcome run = preprocess(within.c_str());
        return !run.result.hasValue() && run.result.error().message == u"Not enough memory to preprocess the file" &&
               run.result.error().line.hasValue();
    }));
}

namespace {

const char16_t* const kIndexLimit = u"Macro names add too much to the name index: more than 262144 characters";

/// `count` lines "#define <name> 1", each name `length` units long and
/// distinct from the others from its first two units on.
std::u16string longNames(int count, int length) {
    std::u16string text;
    for (int i = 0; i < count; ++i) {
        std::u16string name(size_t(length), u'n');
        name[0] = char16_t(u'A' + i % 26);
        name[1] = char16_t(u'A' + i / 26 % 26);
        text += u"#define " + name + u" 1\n";
    }
    return text;
}

} // namespace

// Every new character of a macro name can cost the name index a node of
// 128 pointers, so the names one file adds to it may total 2^18 characters.
// A name is charged each time a #define adds it (again after an #undef);
// one already defined adds nothing and costs nothing.
TEST(CppPreprocessor, NamesAddedToTheIndexAreBounded) {
    const std::u16string name(1024, u'N');
    std::u16string redefined;
    for (int i = 0; i < 256; ++i) {
        redefined += u"#define " + name + u" " + char16_t(u'a' + i % 26) + u"\n#undef " + name + u"\n";
    }
    redefined += u"#define __cplusplus 1\n";
    // 256 distinct names of 1024 characters (sharing a prefix, so that the
    // index stays small).
    std::u16string distinct;
    for (int i = 0; i < 256; ++i) {
        distinct += u"#define " + name.substr(0, 1022) + char16_t(u'A' + i / 16) + char16_t(u'A' + i % 16) + u" 1\n";
    }
    for (const auto& [filled, lines] : {std::pair{redefined, 513}, std::pair{distinct, 256}}) {
        const Outcome atLimit = preprocess((filled + u"__cplusplus").c_str());
        ASSERT_TRUE(atLimit.result.hasValue()) << atLimit.result.error().toString();
        EXPECT_EQ(atLimit.result->lines[lines].text, u"201703");

        const Outcome past = preprocess((filled + u"#define Q\n__cplusplus").c_str());
        ASSERT_FALSE(past.result.hasValue());
        EXPECT_EQ(past.result.error().line, Optional<int32_t>(lines));
        EXPECT_EQ(past.result.error().message, kIndexLimit);
    }
}

// 200 names of 100,000 characters (40 MB of text) once built an index of
// 20 GB; under a memory limit they are refused at the third name.
TEST(CppPreprocessor, HostileNamesAreAnErrorUnderAMemoryLimit) {
    const std::u16string text = longNames(200, 100000);
    EXPECT_TRUE(runsWithin(int64_t(512) << 20, [&text] {
        const Outcome run = preprocess(text.c_str());
        return !run.result.hasValue() && run.result.error().message == StringView(kIndexLimit) &&
               run.result.error().line == Optional<int32_t>(2);
    }));
}

TEST(CppPreprocessor, LinesAndMarkers) {
    const Outcome run = preprocess(
        u"#pragma once // x\r\n#include <vector> // std\n#include \"a.h\"\n#include x\n#pragma  once\n#pragma pack(1)\n"
        u"// INCLUDEPURGE_SAMPLE  keep me \n#if 1\n// NORIX_KILL_CPP_PARSER\nlost\n");
    ASSERT_TRUE(run.result.hasValue());
    const PreprocessedCppFile& file = *run.result;
    EXPECT_EQ(file.lines.size(), 8);
    EXPECT_EQ(file.lines[0].text, u"#pragma once // x\r");
    ASSERT_EQ(file.pragmaOnceLines.size(), 2);
    EXPECT_EQ(file.pragmaOnceLines[1], 4);
    ASSERT_EQ(file.includes.size(), 3);
    EXPECT_EQ(file.includes[0].path, u"vector");
    EXPECT_EQ(file.includes[0].comment, u"// std");
    EXPECT_TRUE(file.includes[0].isSystemInclude);
    EXPECT_EQ(file.includes[1].path, u"a.h");
    EXPECT_FALSE(file.includes[1].isSystemInclude);
    EXPECT_EQ(file.includes[2].path, u"");
    ASSERT_EQ(file.includePurgeSamples.size(), 1);
    EXPECT_EQ(file.includePurgeSamples[0].text, u"keep me");
    EXPECT_EQ(file.includePurgeSamples[0].lineIndex, 6);
    ASSERT_EQ(run.warnings.size(), 1u);
    EXPECT_EQ(run.warnings[0], "t.h: File ended with some if blocks still open.");

    const Outcome trailing = preprocess(u"a\n");
    EXPECT_EQ(trailing.result->lines.size(), 2);
    const Outcome carriageKill = preprocess(u"// NORIX_KILL_CPP_PARSER\r\nkept");
    EXPECT_EQ(carriageKill.result->lines.size(), 2);
}

TEST(CppPreprocessor, HintsBecomePermanent) {
    CppPreprocessor p({});
    p.addCppHintsFile(u"#define HINT 7\n#define __cplusplus 202002");
    p.addCppHintsFile(u"#define LOST 1\n#endif");
    const Expected<PreprocessedCppFile, ParseError> file = p.preprocess(u"HINT __cplusplus LOST NORIX_CPP_PARSER", u"x");
    EXPECT_EQ(file->lines[0].text, u"7 202002 LOST 1");
    EXPECT_EQ(p.permanentMacros().size(), 4);
}

TEST(CppPreprocessor, StandardHeadersPreprocessAndParse) {
    // A few real headers: no crash, no hang, every line kept; the parser
    // reads them too (without a formatter most end in a clear error).
    for (const char* name : {"vector", "bits/stl_algo.h", "type_traits", "bits/shared_ptr_base.h"}) {
        const std::string path = std::string("/usr/include/c++/12/") + name;
        FILE* f = std::fopen(path.c_str(), "rb");
        if (f == nullptr) {
            GTEST_SKIP() << path << " is not on this machine";
        }
        std::string bytes;
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
            bytes.append(buffer, n);
        }
        std::fclose(f);
        const String text = String::fromUtf8(bytes.c_str(), int(bytes.size()), '?');
        CppPreprocessor p({});
        const Expected<PreprocessedCppFile, ParseError> file = p.preprocess(text, u"std");
        if (file) {
            EXPECT_EQ(file->lines.size(), text.view().countOccurrences(u"\n") + 1) << name;
        }
        const CppParser parser({});
        const Expected<ParsedCppFile, ParseError> parsed = parser.parseFile(text, u"std");
        if (!parsed) {
            EXPECT_FALSE(parsed.error().message.isEmpty()) << name;
        }
    }
}

// The macros every preprocessor starts with, row by row: each expands in
// ordinary lines and is defined for conditions.
TEST(CppPreprocessor, PredefinedMacroTable) {
    const struct {
        const char16_t* name;
        const char16_t* body;
    } rows[] = {
        {u"__cplusplus", u"201703"},
        {u"NORIX_CPP_PARSER", u"1"},
        {u"_MSC_VER", u"1928"},
    };
    for (const auto& row : rows) {
        const std::u16string text = std::u16string(row.name) + u"\n#ifdef " + row.name + u"\nin\n#endif";
        const Outcome outcome = preprocess(text.c_str());
        ASSERT_TRUE(outcome.result.hasValue()) << String(row.name);
        EXPECT_EQ(outcome.result->lines[0].text, String(row.body)) << String(row.name);
        EXPECT_TRUE(outcome.result->lines[2].isActive) << String(row.name);
    }
}
