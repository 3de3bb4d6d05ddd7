// The command-line parser over the example options type: every message,
// the value forms, required arguments, prefixes, and the help layout.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "NorixLib/common/Lib.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/mvc/CommandLineParser.h"
#include "NorixLib/testing/CommandLineOptions.h"
#include "NorixLib/testing/CommandLineOptionsText.h"
#include "NorixLib/utility/VersionInfo.h"

namespace {

using namespace Norix;

class Parser : public CommandLineParserBase {
public:
    explicit Parser(GenericObject options) : CommandLineParserBase(getArgumentsFromDataObject(std::move(options))) {}
    using CommandLineParserBase::parseCommandLine;
};

// Keeps one options type for the whole test, while reset() replaces the options object and the
// parser made from it, and with them earlier values and parser settings.
class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        // Startup comes before the type is built, and TearDown lets parser, options and type go
        // before Lib::shutdown, so they do not outlive the running library.
        Lib::startup();
        type = NorixTest::makeCommandLineOptionsType();
        reset();
    }
    void TearDown() override {
        parser.reset();
        options = GenericObject();
        type = nullptr;
        Lib::shutdown();
    }
    // A fresh options object and parser of the same type.
    void reset() {
        parser.reset();
        options = GenericObject::construct(type);
        parser = std::make_unique<Parser>(options);
    }
    // "" on success, else the error text.
    std::string parse(std::vector<const char*> args) {
        Stack<String> strings;
        for (const char* arg : args) strings.push(String::fromUtf8(arg, '?'));
        const Expected<bool, String> result =
            parser->parseCommandLine(options, ArrayView<const String>(strings.data(), strings.size()));
        return result ? std::string() : result.error().toStdString();
    }
    // Finds the option line that starts with the name and an equals sign and answers the rest. The
    // sign keeps a name from matching a longer one with the same beginning, and the fallback text
    // tells a name without a line from an empty value.
    std::string value(const char* name) {
        for (const std::string& line : NorixTest::optionLines(options)) {
            if (line.rfind(std::string(name) + "=", 0) == 0) return line.substr(std::strlen(name) + 1);
        }
        return "<none>";
    }

    SharedPtr<DataObjects::ObjectDefinition> type;
    GenericObject options;
    std::unique_ptr<Parser> parser;
};

TEST_F(CommandLine, Messages) {
    struct Row {
        std::vector<const char*> args;
        const char* error;
    };
    // Rows such as a lone -o also lack the required -i and -n, yet expect the message about the
    // token: a faulty token is reported ahead of missing arguments. In -of the o needs a value but
    // f follows it, and -lll counts to three where the level allows two. --Size fails because
    // names are case-sensitive.
    const Row rows[] = {
        {{}, "Missing required arguments: -i, --in; -n, --name"},
        {{"-n", "x"}, "Missing required arguments: -i, --in"},
        {{"-n", "x", "-i", "a", "--size=abc"}, "Cannot parse argument -s, --size, error: malformed value: \"abc\""},
        {{"-n", "x", "-i", "a", "-m", "mid"}, "Cannot parse argument -m, --mode, error: malformed value: \"mid\""},
        {{"--output", "--force"}, "Missing value for argument -o, --output"},
        {{"-o"}, "Missing value for argument -o, --output"},
        {{"-o", "-x"}, "Missing value for argument -o, --output"},
        {{"--out=a"}, "Unknown argument --out=a"},
        {{"--"}, "Unknown argument --"},
        {{"--Size=1"}, "Unknown argument --Size=1"},
        {{"-x"}, "Unknown short argument x in -x"},
        {{"-fx"}, "Unknown short argument x in -fx"},
        {{"-of", "a"}, "Argument -o, --output was given and requires value, but is not last element of short argument list -of"},
        {{"-lll"}, "Cannot increment argument -l, --level more than 2 times."},
    };
    for (const Row& row : rows) {
        reset();
        EXPECT_EQ(parse(row.args), row.error) << (row.args.empty() ? "(none)" : row.args[0]);
    }
}

TEST_F(CommandLine, ValueForms) {
    // Mixes the forms a value can take: after a space, after an equals sign, and after a short
    // name with one. --output=a=b splits at the first equals sign, -s takes -5 although it starts
    // with a dash, and the lone dash does not show up among the positional arguments.
    EXPECT_EQ(parse({"-n", "job", "--in=a\\b.png", "-i", "c", "-i=d", "--output=a=b", "-f", "--verbose", "--verbose",
                     "-s", "-5", "-", "x", "--fast", "-ll", "y", "--force=false"}),
              "");
    EXPECT_EQ(value("name"), "job");
    // Three occurrences fill the list in order, and the backslash in the first comes out as a
    // slash.
    EXPECT_EQ(value("inputs"), "[a/b.png,c,d]");
    EXPECT_EQ(value("output"), "a=b");
    EXPECT_EQ(value("verbose"), "2");
    // -f set the switch, and the later --force=false does not clear it.
    EXPECT_EQ(value("force"), "true");
    EXPECT_EQ(value("size"), "-5");
    EXPECT_EQ(value("mode"), "hi");
    EXPECT_EQ(value("level"), "2");
    EXPECT_EQ(value("positionalArguments"), "[x,y]");
    EXPECT_EQ(value("showHelp"), "false");
}

TEST_F(CommandLine, DefaultsEmptyValuesAndPrefixes) {
    parser->ignoredPrefixes.push(String(u"-psn_"));
    // The first token is dropped by its prefix. -vo then fails at its first letter, since verbose
    // has a long name only.
    EXPECT_EQ(parse({"-psn_0_123", "-n=", "-i", "a", "--output=", "-vo", "-psn_kept"}), "Unknown short argument v in -vo");
    reset();
    parser->ignoredPrefixes.push(String(u"-psn_"));
    parser->ignoredPrefixes.push(String(u"@"));
    // -n= and --output= give empty values, which are enough for the required name and take nothing
    // from the next token. @skipped is dropped by its prefix and so is missing from the positional
    // arguments.
    EXPECT_EQ(parse({"-psn_0_123", "-n=", "-i", "@list", "@skipped", "--output="}), "");
    EXPECT_EQ(value("name"), "");
    EXPECT_EQ(value("inputs"), "[@list]");  // a consumed value is not tested against the prefixes
    EXPECT_EQ(value("output"), "");
    EXPECT_EQ(value("size"), "3");
    EXPECT_EQ(value("positionalArguments"), "[]");
}

// The same properties in the other order, in a type made where the old one
// lay if the allocator hands the freed block out again: the parser must not
// take the new type for the old one.
TEST_F(CommandLine, ATypeMadeWhereAnotherWasReadsItsOwnPaths) {
    // Lets the parser work with the first type, so that it has something to remember about it.
    EXPECT_EQ(parse({"-n", "job", "-i", "a"}), "");
    // These shared pointers, and the name copied below, outlive the type released further down and
    // let the new one be built from them.
    Stack<SharedPtr<DataObjects::PropertyDefinition>> properties;
    for (const auto& property : type->getLayout().getAllProperties()) properties.push(property);
    const void* oldAddress = type.get();
    const String name = type->getName();
    options = GenericObject();
    type = nullptr;
    Stack<SharedPtr<DataObjects::ObjectDefinition>> made;
    // The types made stay in the stack, so their blocks remain taken and the next attempt has to
    // land elsewhere. The loop ends at the old address or after 64 tries.
    for (int attempt = 0; attempt < 64 && (made.isEmpty() || made[made.size() - 1].get() != oldAddress); ++attempt) {
        DataObjects::ObjectLayout layout;
        layout.beginLayout(nullptr);
        // Counts down from the last property, which reverses the layout: a path kept from the
        // first type could then lead to a different property.
        for (int32_t i = properties.size(); i-- > 0;) {
            layout.addProperty(
                makeSharedPtr<DataObjects::PropertyDefinition>(properties[i]->getName(), properties[i]->getType()));
        }
        layout.endLayout();
        made.push(makeSharedPtr<DataObjects::ObjectDefinition>(name, 1, std::move(layout)));
    }
    // (While the parser remembers the old type, its block is not handed out
    // again, so the last one made lies elsewhere.)
    type = made[made.size() - 1];
    // No reset() here: the parser has to be the one that read the first type.
    options = GenericObject::construct(type);
    EXPECT_EQ(parse({"-n", "other", "-i", "b", "-o", "out"}), "");
    EXPECT_EQ(value("name"), "other");
    EXPECT_EQ(value("inputs"), "[b]");
    EXPECT_EQ(value("output"), "out");
}

TEST_F(CommandLine, ListValuesFollowTheElementsTheListHad) {
    EXPECT_EQ(parse({"-n", "x", "-i", "a"}), "");
    EXPECT_EQ(value("inputs"), "[a]");
    // The options keep their list: each occurrence appends after it.
    EXPECT_EQ(parse({"-n", "x", "--in", "b", "-i", "c"}), "");
    EXPECT_EQ(value("inputs"), "[a,b,c]");
}

TEST_F(CommandLine, APropertysConverterTakesItsValues) {
    // "size" takes thousands as "2k" through its own converter; the
    // converter's refusal names the argument.
    for (const auto& property : type->getLayout().getAllProperties()) {
        if (property->getName() != StringView(u"size")) continue;
        // The entry goes into the type's property after SetUp has already made a parser; reset()
        // in the loop below makes the parsers under test from the changed type.
        property->getMutableUserData().setEntry(
            String(kApplicationArgumentParserKey),
            ApplicationArgumentParser([](StringView text, GenericPropertyAccessor& target) {
                // For 2k the k is cut off and 000 appended, giving 2000. A text without the k
                // throws, the exception's text ends the message, and size stays at its default of
                // 3.
                if (!text.endsWith(u"k")) throw ApplicationArgumentException(u"no thousands");
                target.setTextValue(String(text.getSubstr(0, text.length() - 1)) << u"000");
            }));
    }
    struct Case {
        std::vector<const char*> args;
        const char* error;
        const char* size;
    };
    const Case cases[] = {
        {{"-n", "x", "-i", "a", "--size=2k"}, "", "2000"},
        {{"-n", "x", "-i", "a", "-s", "7k"}, "", "7000"},
        {{"-n", "x", "-i", "a", "--size=2"}, "Cannot parse argument -s, --size, error: no thousands", "3"},
    };
    for (const Case& c : cases) {
        reset();
        EXPECT_EQ(parse(c.args), c.error) << c.args.back();
        EXPECT_EQ(value("size"), c.size) << c.args.back();
    }
}

TEST_F(CommandLine, HelpAndVersionOverrideRequiredArguments) {
    EXPECT_EQ(parse({"--help"}), "");
    EXPECT_EQ(value("showHelp"), "true");
    reset();
    // Help lifts the demand for -i and -n but not the check of values that are given.
    EXPECT_EQ(parse({"-h", "--size=abc"}), "Cannot parse argument -s, --size, error: malformed value: \"abc\"");
    reset();
    EXPECT_EQ(parse({"--version"}), "");
}

TEST_F(CommandLine, ArgumentsFromTheOptionsType) {
    // The checks below go by index, so an option added or moved in the options type shifts them. A
    // wrong count stops the test before it indexes past the end.
    ASSERT_EQ(parser->arguments.size(), 11);
    const auto& size = parser->arguments[2];
    EXPECT_EQ(size.describe(), String(u"-s, --size"));
    ASSERT_TRUE(size.defaultValueText);
    EXPECT_EQ(*size.defaultValueText, String(u"3"));
    EXPECT_EQ(size.valueHint, String(u"<number>"));
    EXPECT_EQ(parser->arguments[0].valueHint, String(u"<path>"));
    EXPECT_EQ(parser->arguments[3].valueHint, String(u"lo|hi"));
    EXPECT_EQ(parser->arguments[4].kind, ApplicationArgumentKind::ForcedValue);
    EXPECT_EQ(parser->arguments[5].valueHint, String(u"<value>"));
    EXPECT_EQ(parser->arguments[6].kind, ApplicationArgumentKind::List);
    EXPECT_EQ(parser->arguments[6].valueHint, String(u"<path>"));
    EXPECT_EQ(parser->arguments[8].kind, ApplicationArgumentKind::Switch);
    EXPECT_EQ(parser->arguments[1].describe(), String(u"--verbose"));
}

TEST_F(CommandLine, HelpLayout) {
    parser->executableName = String(u"tool");
    parser->applicationName = String(u"Tool");
    std::ostringstream out;
    parser->printHelp(out);
    const std::string help = out.str();
    EXPECT_EQ(help.rfind("Tool ", 0), 0u) << help;
    EXPECT_NE(help.find("\n\nUsage:\n    tool [options...]\n\nOptions:\n"), std::string::npos) << help;
    // w is the longest left text: "-i, --in=<path>" ... "-m, --mode=lo|hi" ... "-o, --output=<path>" (19).
    EXPECT_NE(help.find("\n    -o, --output=<path>    Where the result goes.\n"), std::string::npos) << help;
    // Descriptions start at column 27: 4 of indent, 19 for the longest left text, 4 of gap.
    // Without a short name --verbose starts 4 further in, so 8 + 9 characters need 10 blanks to
    // get there.
    EXPECT_NE(help.find("\n        --verbose          More messages.\n"), std::string::npos) << help;
    EXPECT_NE(help.find("\n    -s, --size=<number>    Default value: 3\n                           Size of the job.\n"),
              std::string::npos)
        << help;
    EXPECT_NE(help.find("\n    -n, --name=<value>     This argument is required.\n                           Name of the job.\n"),
              std::string::npos)
        << help;
    EXPECT_NE(help.find("-m, --mode=lo|hi"), std::string::npos);
    // Cached: later changes do not show.
    parser->applicationName = String(u"Other");
    std::ostringstream again;
    parser->printHelp(again);
    EXPECT_EQ(again.str(), help);
}

TEST_F(CommandLine, UsagesAndPlaceholders) {
    parser->executableName = String(u"tool");
    parser->usages.push({String(u"-n NAME FILE..."), String(u"Runs {EXECUTABLE} on the files, {YEAR}.")});
    parser->usages.push({String(u"--help"), String()});
    std::ostringstream out;
    parser->printHelp(out);
    const std::string help = out.str();
    // Takes the build date from index 7 on as the year, the same text that {YEAR} has to become.
    const std::string year = getLibVersion().buildDate.toStdString().substr(7);
    EXPECT_NE(help.find("\n    tool -n NAME FILE...\n        Runs tool on the files, " + year + ".\n\n    tool --help\n"),
              std::string::npos)
        << help;
    std::ostringstream info;
    parser->printInfo(info);
    EXPECT_NE(info.str().find(year), std::string::npos);
    EXPECT_EQ(info.str().back(), '\n');
}

TEST(PrepareCommandLine, DropsTheProgramAndReplacesInvalidUtf8) {
    // C3 A9 is the UTF-8 form of U+00E9, while FF occurs in no valid UTF-8 text and becomes
    // U+FFFD. The second literal is split because the hex escape would otherwise take the c as
    // another digit.
    const char* argv[] = {"prog", "a\xc3\xa9", ("b\xff" "c")};
    const Stack<String> strings = prepareCommandLine(3, argv);
    ASSERT_EQ(strings.size(), 2);
    EXPECT_EQ(strings[0], String(u"a\u00e9"));
    EXPECT_EQ(strings[1], String(u"b\ufffdc"));
    EXPECT_TRUE(prepareCommandLine(1, argv).isEmpty());
    EXPECT_TRUE(prepareCommandLine(0, argv).isEmpty());
}

} // namespace
