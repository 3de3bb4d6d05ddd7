// The parser's diagnostic lines in the development environment: the writing
// operation, the category and every line's parts, row by row.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NorixLib/common/Log.h"
#include "NorixLib/testing/DevelopmentEnvironment.h"
#include "NorixLib/utility/parsers/CppParser.h"

using namespace Norix;

namespace {

// The environment kind is read once per process: switch before anything asks.
const bool g_development = Testing::useDevelopmentEnvironment();

// The defaulted comparison lets whole vectors be compared in one step.
struct Record {
    std::string function;
    std::string text;
    bool operator==(const Record&) const = default;
};

// Stands in the same namespace as Record so that GoogleTest finds it and prints readable records
// when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Record& r) { return out << r.function << ": [" << r.text << "]"; }

} // namespace

// Collects the log through a temporary handler while a small header is parsed, then compares the
// complete list, so a missing, extra or reordered message fails the test.
TEST(CppParserDiagnostics, EveryEventWritesItsPartsSeparatedByOneBlank) {
    // Checked before the handler is replaced, since a failing ASSERT leaves the function at once.
    ASSERT_TRUE(g_development);
    std::vector<Record> records;
    std::vector<std::string> categories;
    // The handler refers to the two local vectors, so it has to be taken out before they go out of
    // scope. The previous one is kept for that.
    DebugLogger::Handler previous = DebugLogger::setHandler([&](const DebugLogger::Message& message) {
        records.push_back({message.function.toStdString(), message.text.toStdString()});
        categories.push_back(message.category.toStdString());
    });
    CppParser parser({});
    // The numbers beside the text count its lines from 0, as the diagnostics do. A line added here
    // shifts the numbers expected of all events after it.
    const auto parsed = parser.parseFile(u"namespace a\n"    // 0
                                         u"{\n"              // 1
                                         u" struct F;\n"     // 2
                                         u" struct S\n"      // 3
                                         u" {\n"             // 4
                                         u"  void f()\n"     // 5
                                         u"  {\n"            // 6
                                         u"   return;\n"     // 7
                                         u"  }\n"            // 8
                                         u"  void g();\n"    // 9
                                         u" };\n"            // 10
                                         u" int v = {\n"     // 11
                                         u"  1 };\n"         // 12
                                         u" };\n"            // 13
                                         u"}",               // 14
                                         u"diag.h");
    // Must come before the ASSERT below: leaving early with the handler still installed would let
    // later messages write to destroyed vectors.
    DebugLogger::setHandler(std::move(previous));
    ASSERT_TRUE(parsed.hasValue()) << parsed.error().message;

    // Each part as the table gives it ("Opening ", " on line "), one blank
    // between consecutive parts; the two closing lines of namespaces and
    // variables have "on line " without a leading blank.
    const std::vector<Record> expected = {
        {"Norix::CppParser::parseFile", "======== NEW File ======== diag.h"},
        {"Norix::CppParser::parseFileImpl", "Opening  namespace a  on line  0"},
        {"Norix::CppParser::parseFileImpl", "Forward declaration  F  on line  2"},
        {"Norix::CppParser::parseFileImpl", "Opening aggregate  S  on line  3"},
        {"Norix::CppParser::parseFileImpl", "Opening function  void f()  on line  5"},
        {"Norix::OpenedFunction::close", "Closing function  void f()  on line  8"},
        {"Norix::CppParser::parseFileImpl", "Ignoring forward declaration  void g();  on line  9"},
        {"Norix::OpenedAggregate::close", "Closing aggregate  S  on line  10"},
        {"Norix::CppParser::parseFileImpl", "Opening variable  int v = {  on line  11"},
        {"Norix::OpenedVariable::close", "Closing variable  int v = { on line  13"},
        {"Norix::OpenedNamespace::close", "Closing namespace  a on line  14"},
    };
    EXPECT_EQ(records, expected);
    for (const std::string& category : categories) {
        EXPECT_EQ(category, "parser");
    }
}

// Redefining a permanent macro keeps one entry, holding the new definition,
// and says so on the debug log without a category.
TEST(CppParserDiagnostics, OverridingAPermanentMacroReplacesItAndLogsIt) {
    ASSERT_TRUE(g_development);
    std::vector<Record> records;
    std::vector<std::string> categories;
    // Installed before the preprocessor is built, so that messages from its constructor would be
    // caught too.
    DebugLogger::Handler previous = DebugLogger::setHandler([&](const DebugLogger::Message& message) {
        records.push_back({message.function.toStdString(), message.text.toStdString()});
        categories.push_back(message.category.toStdString());
    });
    CppPreprocessor preprocessor({});
    // Taken as the base for the later comparison: an unchanged size shows that the entry was
    // replaced and not added beside the old one.
    const int32_t builtIn = preprocessor.permanentMacros().size();
    EXPECT_TRUE(records.empty()); // the three built-in macros are new
    // Splits into the name __cplusplus, one parameter x and the body "202002 x".
    MacroDefinition macro = parseMacroDefinition(u"__cplusplus(x) 202002 x");
    preprocessor.setPermanentMacro(macro);
    // Restored before the checks and the preprocess run below, so records holds just what
    // construction and the override logged.
    DebugLogger::setHandler(std::move(previous));

    EXPECT_EQ(preprocessor.permanentMacros().size(), builtIn);
    const auto* entry = preprocessor.permanentMacros().find(StringView(u"__cplusplus"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->second.body, u"202002 x");
    EXPECT_TRUE(entry->second.hasParameters);
    ASSERT_EQ(entry->second.parameters.size(), 1);
    EXPECT_EQ(entry->second.parameters[0], u"x");
    // Shows that the new definition is used and not merely stored: the argument 1 takes the place
    // of x in the body, giving "202002 1".
    const auto run = preprocessor.preprocess(u"__cplusplus(1)", u"t.h");
    ASSERT_TRUE(run.hasValue());
    EXPECT_EQ(run->lines[0].text, u"202002 1");

    // The line break is a part of its own, joined like the others, which is why a blank stands
    // before it.
    const std::vector<Record> expected = {
        {"Norix::CppPreprocessor::Impl::setPermanentMacro", "Overriding macro  __cplusplus \n"},
    };
    EXPECT_EQ(records, expected);
    ASSERT_EQ(categories.size(), 1u);
    EXPECT_EQ(categories[0], "");
}
