#pragma once
// The command-line parser of programs built on the library. A program
// describes its options as an object type whose properties carry argument
// declarations (ApplicationArgument.h); the parser turns argument strings
// into property values of a GenericObject of that type, collects the
// positional arguments into "positionalArguments", enforces required
// arguments and reports each error as one line of text. The help, usage and
// info texts come from the same arguments (CommandLineHelp.cpp).
//
// A program-specific parser derives from CommandLineParserBase, builds its
// arguments with getArgumentsFromDataObject and sets applicationName, usages
// and ignoredPrefixes before use. One thread at a time uses a parser, and it
// stays at its address (its arguments' callbacks point at it).

#include <iosfwd>
#include <utility>

#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/model/dataObjects/types/PropertyPath.h"
#include "NorixLib/model/mvc/ApplicationArgument.h"
#include "NorixLib/string/String.h"
#include "NorixLib/string/StringView.h"

namespace Norix {

class GenericObject;
class GenericPropertyAccessor;

/// The strings from index 1 to count - 1 (UTF-8, invalid sequences become
/// U+FFFD); the program name is dropped.
NORIX_API Stack<String> prepareCommandLine(int count, const char* const* arguments);

class NORIX_API CommandLineParserBase {
public:
    struct NORIX_API Argument {
        using ParserFunction = void (*)(const Argument&, GenericPropertyAccessor&, const String&);

        Argument(const ApplicationArgument& declaration, const GenericPropertyAccessor& property);

        /// "-s, --name" with a short name, else "--name".
        String describe() const;
        /// The parse function, then onParsed; an exception skips onParsed.
        void parse(GenericPropertyAccessor& property, const String& value) const;
        static ParserFunction getParserFunction(ApplicationArgumentKind kind);

        ApplicationArgumentKind kind = ApplicationArgumentKind::Property;
        String name;
        String description;
        String propertyName;
        Optional<String> defaultValueText;
        bool required = false;
        Optional<char16_t> shortName;
        String valueHint;
        Optional<String> forcedValue;
        ParserFunction parserFunction = nullptr;
        Function<void(const Argument&)> onParsed;

    private:
        static void parseProperty(const Argument& argument, GenericPropertyAccessor& property, const String& value);
        static void parseSwitch(const Argument& argument, GenericPropertyAccessor& property, const String& value);
        static void parseCounter(const Argument& argument, GenericPropertyAccessor& property, const String& value);
        static void parseForcedValue(const Argument& argument, GenericPropertyAccessor& property,
                                     const String& value);
    };

    explicit CommandLineParserBase(Stack<Argument> arguments);
    CommandLineParserBase(const CommandLineParserBase&) = delete;
    CommandLineParserBase& operator=(const CommandLineParserBase&) = delete;
    virtual ~CommandLineParserBase();

    /// "Error: " and the message on standard error, in red on a terminal.
    void printError(StringView message) const;
    /// The help text (generated on first use), then a line end.
    void printHelp(std::ostream& stream) const;
    void printHelp() const;
    /// The info text (generated on first use), then a line end.
    void printInfo(std::ostream& stream) const;
    void printInfo() const;

    Stack<Argument> arguments;
    String applicationName;
    String executableName;
    String version;
    /// {usage text, description}: extra usage lines of the help.
    Stack<std::pair<String, String>> usages;
    /// Argument strings beginning with one of these are skipped.
    Stack<String> ignoredPrefixes;

protected:
    /// The arguments the options object's type declares, in leaf order.
    static Stack<Argument> getArgumentsFromDataObject(GenericObject options);
    /// True, or the error text ready to be printed.
    Expected<bool, String> parseCommandLine(GenericObject& options, ArrayView<const String> strings) const;

private:
    struct CodeUnitLess {
        bool operator()(const String& a, const String& b) const;
    };

    String generateHelp() const;
    String generateInfo() const;
    int32_t parseLong(GenericObject& options, ArrayView<const String> strings, int32_t index) const;
    int32_t parseShort(GenericObject& options, ArrayView<const String> strings, int32_t index) const;
    int32_t parseMatched(const Argument& argument, GenericObject& options, ArrayView<const String> strings,
                         int32_t index, Optional<StringView> inlineValue) const;

    /// The property paths of the arguments (then of "positionalArguments",
    /// "showHelp" and "showVersion") in the options type last parsed.
    const Stack<DataObjects::PropertyPath>& pathsFor(const GenericObject& options) const;

    /// The type the paths were made for, held weakly: a type made later at
    /// the same address is another type.
    mutable WeakPtr<DataObjects::TypeDefinition> m_pathsType;
    mutable Stack<DataObjects::PropertyPath> m_paths;
    mutable String helpText;
    mutable String infoText;
    bool isMissing(const String& propertyName) const;
    /// Takes the argument's property off missingRequired.
    void markGiven(const Argument& parsed) const;

    /// The first required argument of each property not yet given, one per
    /// property; described only when the parse fails for them.
    mutable Stack<const Argument*> missingRequired;
};

} // namespace Norix
