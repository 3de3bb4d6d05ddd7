// Help, usage, info and error output of the command-line parser: texts made
// from templates with named placeholders, cached on first print.

#include <iostream>

#include "NorixLib/model/mvc/CommandLineParser.h"
#include "NorixLib/platform/Console.h"
#include "NorixLib/utility/VersionInfo.h"
#include "NorixLib/utility/WrapText.h"

namespace Norix {

namespace {

// Settings of the product build.
constexpr const char16_t* kCompanyName = u"Norix";
constexpr const char16_t* kCompanyWebsite = u"https://norix.invalid";

// The usage and options sections begin and end with their own line break, so the break written
// before "Options:" shows as a blank line between the two.
constexpr const char16_t* kHelpTemplate = u"{INFO}\n\nUsage:{USAGE}\nOptions:{OPTIONS}";
constexpr const char16_t* kInfoTemplate = u"{APPLICATION} {VERSION}\nCopyright (c) {YEAR} {COMPANY}\n{COMPANY_WEBSITE}";
constexpr const char16_t* kDefaultUsage = u"\n    {EXECUTABLE} [options...]\n";
// The 92 in usageSection is this width less its indent of 8, so the two have to change together.
constexpr int kLineWidth = 100;
const String kIndentUnit(u"    ");

String spaces(int64_t count) {
    String text;
    for (int64_t i = 0; i < count; ++i) text << u' ';
    return text;
}

void writeUtf8(std::ostream& stream, const String& text) {
    const auto utf8 = text.toUtf8('?');
    stream << utf8.text() << '\n';
    stream.flush();
}

// "{EXECUTABLE}" stays in the returned text on purpose; generateHelp fills it in its second pass.
String usageSection(const Stack<std::pair<String, String>>& usages) {
    if (usages.isEmpty()) return String(kDefaultUsage);
    String section;
    for (const auto& [usage, description] : usages) {
        section << u'\n' << kIndentUnit << u"{EXECUTABLE} " << usage << u'\n';
        if (!description.isEmpty()) section << wrapText(description, 92, spaces(8)) << u'\n';
    }
    return section;
}

String optionsSection(const Stack<CommandLineParserBase::Argument>& arguments) {
    Stack<std::pair<String, String>> rows;
    int64_t w = 0;
    for (const CommandLineParserBase::Argument& argument : arguments) {
        String left = argument.describe();
        // A short name prints as "-x, ", four characters, so arguments without one get four blanks
        // and all long names line up.
        if (!argument.shortName) left = String(kIndentUnit) << left;
        String right = argument.description;
        if (argument.kind == ApplicationArgumentKind::Property || argument.kind == ApplicationArgumentKind::List) {
            left << u'=' << argument.valueHint;
            // A declared default takes precedence over the required note, even when its text is
            // empty, because only the presence of the optional is tested.
            if (argument.defaultValueText) {
                right = String(u"Default value: ") << *argument.defaultValueText << u'\n' << argument.description;
            } else if (argument.required) {
                right = String(u"This argument is required.\n") << argument.description;
            }
        }
        w = std::max<int64_t>(w, left.length());
        rows.push({std::move(left), std::move(right)});
    }
    // The text column starts after the indent of 4, the widest left part and a gap of 4. With "-o,
    // --out=<path>" as the widest, w is 16, so the text starts at column 24 and wraps at 76.
    const String indent = spaces(w + 8);
    const int width = kLineWidth - int(w + 8);
    String section;
    for (const auto& [left, right] : rows) {
        const String wrapped = wrapText(right, width, indent);
        // The left part is already padded up to the text column, so the first wrapped line must
        // not bring blanks of its own.
        section << u'\n'
                << kIndentUnit << left << spaces(w - left.length()) << kIndentUnit << wrapped.view().getTrimmed()
                << u'\n';
    }
    return section;
}

/// Fills "{YEAR}", "{COMPANY}", "{COMPANY_WEBSITE}", then each {key} in order.
String fillPlaceholders(StringView text, ArrayView<const std::pair<StringView, StringView>> pairs) {
    String result(text);
    const String buildDate = getLibVersion().buildDate;
    // Takes everything from index 7 on, which is the year in a date of the form "Mmm dd yyyy".
    result.replaceAll(u"{YEAR}", buildDate.view().getSubstr(7));
    result.replaceAll(u"{COMPANY}", kCompanyName);
    result.replaceAll(u"{COMPANY_WEBSITE}", kCompanyWebsite);
    for (const auto& [key, value] : pairs) {
        String placeholder(u"{");
        placeholder << key << u'}';
        result.replaceAll(placeholder.view(), value);
    }
    return result;
}

} // namespace

String CommandLineParserBase::generateInfo() const {
    const std::pair<StringView, StringView> pairs[] = {{u"APPLICATION", applicationName.view()},
                                                       {u"VERSION", version.view()}};
    return fillPlaceholders(kInfoTemplate, pairs);
}

String CommandLineParserBase::generateHelp() const {
    const String usage = usageSection(usages), options = optionsSection(arguments);
    // Two passes are needed because the usage section brings in new "{EXECUTABLE}" placeholders,
    // which can only be replaced once it is part of the text. Placeholders written in argument
    // descriptions are filled the same way.
    const std::pair<StringView, StringView> first[] = {{u"USAGE", usage.view()}, {u"OPTIONS", options.view()}};
    const String filled = fillPlaceholders(kHelpTemplate, first);
    const String info = generateInfo();
    const std::pair<StringView, StringView> second[] = {{u"EXECUTABLE", executableName.view()},
                                                        {u"APPLICATION", applicationName.view()},
                                                        {u"INFO", info.view()}};
    return fillPlaceholders(filled.view(), second);
}

void CommandLineParserBase::printHelp(std::ostream& stream) const {
    // A text that is already set is printed as it is. After the first print, changes to the
    // arguments, usages or names no longer show unless helpText is emptied.
    if (helpText.isEmpty()) helpText = generateHelp();
    writeUtf8(stream, helpText);
}

void CommandLineParserBase::printHelp() const { printHelp(std::cout); }

void CommandLineParserBase::printInfo(std::ostream& stream) const {
    if (infoText.isEmpty()) infoText = generateInfo();
    writeUtf8(stream, infoText);
}

void CommandLineParserBase::printInfo() const { printInfo(std::cout); }

void CommandLineParserBase::printError(StringView message) const {
    struct DefaultColour {
        ~DefaultColour() { setConsoleColor(ConsoleColor::Default); }
    };
    setConsoleColor(ConsoleColor::Red);
    // The destructor resets the colour even if the conversion or the write throws. It runs after
    // the flush, so the message goes out while red is still set.
    const DefaultColour restore;
    std::cerr << "Error: " << String(message).toUtf8('?').text() << "\n\n";
    std::cerr.flush();
}

} // namespace Norix
