/*
 * Builds an object type with no C++ struct behind it, whose properties carry their command-line
 * declarations as user data. argument() makes one declaration, optionProperty() stores a
 * property's declarations as a stack under kApplicationArgumentKey, and
 * makeCommandLineOptionsType() adds the properties to a layout that becomes the object definition.
 * The native types are looked up in the type database, so they have to be registered there before
 * the type is built. A new definition is made on each call; nothing is cached here.
 */
#pragma once
// The options type of the command-line examples (tests, the fuzz target,
// the benchmark and the probe's cli verb), built at run time: output (path,
// -o), verbose (counter), size (int32, default 3, -s), mode (lo|hi, -m, and
// --fast forcing hi), name (string, -n, required), inputs (list of path,
// --in, -i, required), level (counter 0..2, -l), force (-f), showHelp
// (--help, -h), showVersion (--version), positionalArguments.

#include <cstdint>
#include <initializer_list>

#include "NorixLib/base/Stack.h"
#include "NorixLib/io/Path.h"
#include "NorixLib/model/dataObjects/types/EnumTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/ListTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/ObjectDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/mvc/ApplicationArgument.h"

namespace NorixTest {

// An empty tag that gives the run-time enumeration a TypeIndex of its own. The mode values
// themselves are stored as 4-byte integers, not as this type.
struct CommandLineMode {};

inline Norix::SharedPtr<Norix::DataObjects::TypeDefinition> nativeType(Norix::TypeIndex type) {
    return Norix::DataObjects::TypeDatabase::lookupNativeTypeDefinition(type);
}

/// A declaration: kind (-1: derived), long name (null: the property's),
/// short name (0: none), description, required, forced value (null: none).
inline Norix::ApplicationArgument argument(int kind, const char16_t* name, char16_t shortName,
                                           const char16_t* description, bool required = false,
                                           const char16_t* forced = nullptr) {
    using namespace Norix;
    // Starts from the defaults and sets the optional fields just where an argument was given, so
    // that an omitted kind, name, short name or forced value stays recognisable as not declared.
    // Kind uses -1 as its marker because 0 is accepted as a real kind.
    ApplicationArgument declared;
    if (kind >= 0) declared.kind = ApplicationArgumentKind(kind);
    if (name != nullptr) declared.name = String(name);
    if (shortName != 0) declared.shortName = shortName;
    declared.description = String(description);
    declared.required = required;
    if (forced != nullptr) declared.forcedValue = String(forced);
    return declared;
}

inline Norix::SharedPtr<Norix::DataObjects::PropertyDefinition> optionProperty(
    const char16_t* name, Norix::SharedPtr<Norix::DataObjects::TypeDefinition> type,
    std::initializer_list<Norix::ApplicationArgument> declarations) {
    using namespace Norix;
    auto property = makeSharedPtr<DataObjects::PropertyDefinition>(String(name), std::move(type));
    // A property without declarations gets no entry at all, rather than an empty stack.
    if (declarations.size() > 0) {
        Stack<ApplicationArgument> stack;
        for (const ApplicationArgument& declared : declarations) stack.push(declared);
        property->getMutableUserData().setEntry(String(kApplicationArgumentKey), std::move(stack));
    }
    return property;
}

inline Norix::SharedPtr<Norix::DataObjects::ObjectDefinition> makeCommandLineOptionsType() {
    using namespace Norix;
    using namespace Norix::DataObjects;
    constexpr int kCounter = int(ApplicationArgumentKind::Counter);
    constexpr int kForced = int(ApplicationArgumentKind::ForcedValue);
    const auto path = nativeType(TypeIndex::of<Io::Path>());
    const auto int32 = nativeType(TypeIndex::of<int32_t>());
    const auto text = nativeType(TypeIndex::of<String>());
    const auto flag = nativeType(TypeIndex::of<bool>());
    // Static, because the array is handed to the type's operators and the finished type is used
    // after this function has returned.
    static const GenericEnumItem kModes[] = {{0, StringView(u"lo")}, {1, StringView(u"hi")}};
    const EnumTypeInfo info{TypeIndex::of<CommandLineMode>(), 4, 0};
    // Passed by address as an int32, matching the size of 4 given for the enumeration; 0 is the
    // value of the item "lo".
    const int32_t firstMode = 0;
    const SharedPtr<TypeDefinition> mode(makeSharedPtr<EnumTypeDefinition>(
        String(u"CommandLineMode"), 4, 4, EnumTypeDefinition::makeTypeOperators(kModes, info), &firstMode));

    ObjectLayout layout;
    // Properties may be added between beginLayout() and endLayout(), and the layout is moved into
    // the definition after it has been closed.
    layout.beginLayout(nullptr);
    layout.addProperty(optionProperty(u"output", path, {argument(-1, nullptr, u'o', u"Where the result goes.")}));
    layout.addProperty(optionProperty(u"verbose", int32, {argument(kCounter, nullptr, 0, u"More messages.")}));
    auto size = optionProperty(u"size", int32, {argument(-1, nullptr, u's', u"Size of the job.")});
    const int32_t three = 3;
    // The reference pairs an address with its type, so the variable must really be an int32. The
    // default is set before the property joins the layout, which is why size, like level below, is
    // first held in a variable.
    size->setupDefaultValue(SourceVariableReference{int32.get(), &three});
    layout.addProperty(size);
    // Two declarations feed one property: the first takes its value from the command line, the
    // second is a separate option that supplies the text "hi" itself. That text has to match an
    // item name in kModes.
    layout.addProperty(optionProperty(u"mode", mode,
                                      {argument(-1, nullptr, u'm', u"Processing mode."),
                                       argument(kForced, u"fast", 0, u"Same as --mode=hi.", false, u"hi")}));
    layout.addProperty(optionProperty(u"name", text, {argument(-1, nullptr, u'n', u"Name of the job.", true)}));
    // The explicit long name replaces the property's, so the option is --in although the values
    // end up in inputs.
    layout.addProperty(optionProperty(u"inputs", ListTypeDefinition::makeListType(path),
                                      {argument(-1, u"in", u'i', u"Input file; may be repeated.", true)}));
    auto level = optionProperty(u"level", int32, {argument(kCounter, nullptr, u'l', u"Detail level.")});
    const int32_t low = 0, high = 2;
    // The limits belong to the property, not to its declaration; argument() has no parameter for
    // them.
    level->setupMinimumValue(SourceVariableReference{int32.get(), &low});
    level->setupMaximumValue(SourceVariableReference{int32.get(), &high});
    layout.addProperty(level);
    layout.addProperty(optionProperty(u"force", flag, {argument(-1, nullptr, u'f', u"Overwrite existing files.")}));
    layout.addProperty(optionProperty(u"showHelp", flag, {argument(-1, u"help", u'h', u"Show this help.")}));
    layout.addProperty(optionProperty(u"showVersion", flag, {argument(-1, u"version", 0, u"Show the version.")}));
    // The empty list leaves this property without a declaration, so just its name and its list
    // type mark it out.
    layout.addProperty(optionProperty(u"positionalArguments", ListTypeDefinition::makeListType(text), {}));
    layout.endLayout();
    return makeSharedPtr<ObjectDefinition>(String(u"CommandLineOptions"), 1, std::move(layout));
}

} // namespace NorixTest
