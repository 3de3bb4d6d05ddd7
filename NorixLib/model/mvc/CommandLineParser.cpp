/*
 * Turns command-line strings into property values of an options object. Arguments are collected
 * from the user data of the options type; parseCommandLine then walks the strings, parseLong and
 * parseShort find the argument, and parseMatched picks its value and hands both to the parser
 * function chosen by kind. Each successful parse calls back through onParsed to strike the
 * property from missingRequired, and what remains there at the end is reported.
 * ApplicationArgumentException becomes the returned error text, while other exceptions pass to the
 * caller. Parsing is const but writes the shared missingRequired and path cache, so one parser
 * serves one parse at a time.
 */
#include "NorixLib/model/mvc/CommandLineParser.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <typeinfo>

#include "NorixLib/common/Environment.h"
#include "NorixLib/common/Log.h"
#include "NorixLib/io/Path.h"
#include "NorixLib/io/SimpleTextSerialization.h"
#include "NorixLib/model/dataObjects/native/GenericList.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/dataObjects/native/GenericPropertyAccessor.h"
#include "NorixLib/model/dataObjects/native/NumericValues.h"
#include "NorixLib/model/dataObjects/types/EnumTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/ListTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/values/EvaluationNetwork.h"
#include "NorixLib/model/dataObjects/values/ListObject.h"
#include "NorixLib/model/dataObjects/values/SimpleValueHolder.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "NorixLib/platform/SystemHelpers.h"
#include "NorixLib/utility/VersionInfo.h"

namespace Norix {

namespace {

using DataObjects::TypeDatabase;
using DataObjects::TypeDefinition;
using Kind = ApplicationArgumentKind;

bool takesValue(Kind kind) { return kind == Kind::Property || kind == Kind::List; }

template <class T>
bool isNativeType(const SharedPtr<TypeDefinition>& type) {
    // Definitions are compared by address, so only the database's own definition of T matches; a
    // null type gives false.
    return type && type.get() == TypeDatabase::nativeTypeDefinitionOf<T>();
}

String quotedValue(const String& value) { return String(u"malformed value: \"") << value << u'"'; }

// The property's declared default in the one-line text form.
Optional<String> defaultText(const GenericPropertyAccessor& property) {
    const GenericObject& object = property.getObject();
    const auto definition = object.getPropertyDefinition(property.getPath());
    // Without an explicit default the result stays empty, which lets the help show the required
    // note instead of a default value.
    if (!definition || !definition->hasExplicitDefault()) return {};
    const GenericObject value = object.getDefaultValue(property.getPath());
    if (!value.isValid()) return {};
    SimpleTextSerializer serializer(u" ", SimpleTextSerializer::VariableNames::Omit);
    value.getValueObject().serializeValue(serializer);
    return serializer.getResult();
}

String hintFor(const GenericPropertyAccessor& property) {
    SharedPtr<TypeDefinition> type = property.getTypeDefinition();
    // Lists are peeled down to their innermost element type, since one occurrence on the command
    // line supplies one element. A list of an enumeration with items fast and slow gives the hint
    // "fast|slow".
    while (type && type->getKind() == DataObjects::TypeKind::List) {
        type = static_cast<const DataObjects::ListTypeDefinition&>(*type).getElementType();
    }
    if (type && type->getKind() == DataObjects::TypeKind::Enumeration) {
        String hint;
        for (const GenericEnumItem& item : static_cast<const DataObjects::EnumTypeDefinition&>(*type).getItems()) {
            if (!hint.isEmpty()) hint << u'|';
            hint << item.name;
        }
        return hint;
    }
    if (isNativeType<Io::Path>(type)) return String(u"<path>");
    return String(property.isNumeric() ? u"<number>" : u"<value>");
}

// Steps of a single value: the property's converter, else its text form.
void setFromText(const CommandLineParserBase::Argument& argument, const DataObjects::UserData& userData,
                 GenericPropertyAccessor& target, const String& value) {
    try {
        // A converter replaces the text route completely. It runs outside the inner try, so only
        // an ApplicationArgumentException from it is turned into a parse error; any other
        // exception leaves this function unchanged.
        if (const auto* converter = userData.getEntry<ApplicationArgumentParser>(kApplicationArgumentParserKey)) {
            (*converter)(value.view(), target);
            return;
        }
        String reason;
        try {
            // A refused value and an ordinary exception both end up in `reason`, which goes to the
            // development log only. An ApplicationArgumentException thrown in here keeps its own
            // message for the user.
            const GenericPropertyAccessor::Done done = target.setTextValue(value);
            if (done) return;
            reason = done.error();
        } catch (const ApplicationArgumentException&) {
            throw;
        } catch (const std::exception& e) {
            // A value the type cannot take from text is a malformed value too.
            reason = exceptionToString(e);
        }
        if (isDevelopmentEnviro()) {
            DebugLogger(String::fromAscii(__FILE__), __LINE__, String(u"Norix::CommandLineParserBase::parseProperty"),
                        String(u"CommandLine"))
                << "Cannot parse argument" << argument.describe() << "error:" << reason;
        }
        // The empty message makes the handler below use the malformed value text: "abc" for
        // --count ends as: Cannot parse argument --count, error: malformed value: "abc".
        throw ApplicationArgumentException(String());
    } catch (const ApplicationArgumentException& e) {
        const String message = e.whatString();
        throw ApplicationArgumentException(String(u"Cannot parse argument ")
                                           << argument.describe() << u", error: "
                                           << (message.isEmpty() ? quotedValue(value) : message));
    }
}

bool hasConverter(const DataObjects::UserData& userData) {
    return userData.getEntry<ApplicationArgumentParser>(kApplicationArgumentParserKey) != nullptr;
}

// Edits the list at the property in place when it is a plain list value of
// `elementType` without validator, so that it is neither copied out nor
// written back whole: `unchanged` is asked first with the list as it is,
// then `edit` changes the property's own copy. False, with nothing done,
// when the property needs the generic route.
template <class Unchanged, class Edit>
bool editListInPlace(GenericPropertyAccessor& property, const TypeDefinition& elementType, Unchanged&& unchanged,
                     Edit&& edit) {
    using DataObjects::ListObject;
    using DataObjects::SimpleValueHolder;
    // Stays false on each early return below, which tells the caller to take the generic route.
    bool handled = false;
    property.getObject().getValueObject().mutate(
        [&](DataObjects::ValueSetterContext& at) {
            // A validator would be bypassed by a direct edit, and the casts below hold only for
            // exactly this holder class containing a list.
            const DataObjects::IValueHolder* holder = at.holderSlot.get();
            if (at.validator != nullptr || holder == nullptr || typeid(*holder) != typeid(SimpleValueHolder) ||
                at.valueType->getUnderlyingValueKind() != DataObjects::UnderlyingValueKind::List) {
                return;
            }
            const auto& current = *static_cast<const ListObject*>(static_cast<const SimpleValueHolder*>(holder)->getData());
            // The edits cast element slots to a fixed C++ type, so the list's element type must be
            // the very definition the caller checked.
            if (current.getElementType().get() != &elementType) return;
            // Set before the comparison: a list that is already as wanted counts as handled, but
            // gets neither a copy nor a change flag.
            handled = true;
            if (unchanged(current)) return;
            // The holder may be shared, so the property gets its own before the edit. This can
            // replace the object in the slot, which is why the next line reads holderSlot again
            // instead of using `holder` or `current`.
            at.makeHolderUnique();
            edit(*static_cast<ListObject*>(static_cast<SimpleValueHolder&>(*at.holderSlot).getMutableData()));
            // The edit bypasses the normal setters, so the change has to be flagged by hand.
            at.setFlag(DataObjects::ContextFlag::Changed);
        },
        property.getPath());
    return handled;
}

// Appends a string or path element taken from the text as it is, in place;
// false for other element types and for lists that need the generic route.
bool appendTextInPlace(GenericPropertyAccessor& property, const SharedPtr<TypeDefinition>& elementType,
                       const String& value) {
    const auto neverUnchanged = [](const DataObjects::ListObject&) { return false; };
    if (isNativeType<String>(elementType)) {
        // The copy is moved from only if the edit runs. When the list needs the generic route,
        // `value` is still intact for the caller to parse.
        String element = value;
        return editListInPlace(property, *elementType, neverUnchanged, [&](DataObjects::ListObject& list) {
            *static_cast<String*>(list.insert(list.getCount(), 1)) = std::move(element);
        });
    }
    if (isNativeType<Io::Path>(elementType)) {
        Io::Path element(value);
        return editListInPlace(property, *elementType, neverUnchanged, [&](DataObjects::ListObject& list) {
            *static_cast<Io::Path*>(list.insert(list.getCount(), 1)) = std::move(element);
        });
    }
    return false;
}

// The positional arguments become the list of strings at the property.
void storePositional(GenericPropertyAccessor& property, Stack<String>& positional) {
    // Replaces the list instead of appending to it, unlike a List argument: with no positional
    // strings it ends up empty, whatever it held before.
    const SharedPtr<TypeDefinition> elementType = property.getListElementType();
    if (isNativeType<String>(elementType)) {
        // Comparing first keeps a property that already holds these strings from being marked as
        // changed.
        const auto same = [&](const DataObjects::ListObject& list) {
            if (list.getCount() != positional.size()) return false;
            for (int32_t i = 0; i < positional.size(); ++i) {
                if (static_cast<const String*>(list.getElement(i))->view() != positional[i].view()) return false;
            }
            return true;
        };
        const auto replace = [&](DataObjects::ListObject& list) {
            list.clear();
            list.reserve(positional.size());
            // Moving empties `positional`, which is fine because this runs only when the in-place
            // edit is accepted; the generic route below otherwise still finds all strings.
            for (String& text : positional) *static_cast<String*>(list.insert(list.getCount(), 1)) = std::move(text);
        };
        if (editListInPlace(property, *elementType, same, replace)) return;
    }
    // The generic route changes a list obtained from the property and writes it back whole, so
    // that the property's own setter decides whether to accept it.
    Expected<GenericList, String> list = property.getListValue();
    if (!list) throw Exception(list.error());
    DataObjects::ListObject& items = list.value().getListObject();
    items.clear();
    for (const String& text : positional) *static_cast<String*>(items.insert(items.getCount(), 1)) = text;
    const GenericPropertyAccessor::Done stored = property.setListValue(std::move(list).value());
    if (!stored) throw Exception(stored.error());
}

// A counter's step as one write of the property: the value read, one added,
// written through the property's own scope (its validator may keep the
// value within its range) and read back, as the accessor's numeric reads
// and writes would. False, with nothing done, for a property that is not a
// number, and while an evaluation records what it reads.
bool incrementInPlace(GenericPropertyAccessor& property, double& wanted, double& stored) {
    // With false returned here, parseCounter does the same step through the accessor's numeric
    // reads and writes.
    if (EvaluationNetwork::isActive()) return false;
    bool numeric = false;
    property.getObject().getValueObject().mutate(
        [&](DataObjects::ValueSetterContext& at) {
            numeric = NumericValues::withNumericType(at.valueType.get(), [&]<class T>(T) {
                const TypeDefinition* native = TypeDatabase::nativeTypeDefinitionOf<T>();
                T value{};
                at.holderSlot->storeValueImpl(at, DataObjects::TargetVariableReference{native, &value});
                // The sum is formed as a double, so it cannot wrap around in a small integer type:
                // 255 in an 8-bit unsigned property gives 256.
                wanted = double(value) + 1;
                // If the sum does not fit T, nothing is written. The read below then returns the
                // old value, and the difference from `wanted` tells parseCounter that the limit is
                // reached.
                if (const Expected<T, String> next = NumericValues::convertNumber<T>(wanted)) {
                    at.makeHolderUnique();
                    at.holderSlot->loadValueImpl(at, DataObjects::SourceVariableReference{native, &next.value(), false});
                }
                // Read back because the scope may have kept the value in its range: with a maximum
                // of 3, a step from 3 gives wanted 4 and stored 3.
                at.holderSlot->storeValueImpl(at, DataObjects::TargetVariableReference{native, &value});
                stored = double(value);
            });
        },
        property.getPath());
    return numeric;
}

// Tells an option from a negative number when a value is expected: "-v" is an option, while "-5"
// and a lone "-" can be values. The bound of 0x80 keeps the character within the range
// std::isalpha accepts.
bool startsWithLetterOption(StringView text) {
    return text.length() >= 2 && text[0] == u'-' && text[1] < 0x80 && std::isalpha(static_cast<int>(text[1]));
}

} // namespace

Stack<String> prepareCommandLine(int count, const char* const* arguments) {
    // Index 0 is skipped because it holds the program's name; a count of 0 or 1 gives an empty
    // stack.
    Stack<String> strings;
    // A replacement of 0xFD widens to U+FFFD.
    for (int i = 1; i < count; ++i) strings.push(String::fromUtf8(arguments[i], '\xFD'));
    return strings;
}

// Argument

CommandLineParserBase::Argument::Argument(const ApplicationArgument& declaration,
                                          const GenericPropertyAccessor& property) {
    // A declared kind wins over the property's type. Otherwise a list becomes List, a native bool
    // becomes Switch and the rest become Property.
    if (declaration.kind) {
        kind = *declaration.kind;
    } else if (property.isList()) {
        kind = Kind::List;
    } else if (isNativeType<bool>(property.getTypeDefinition())) {
        kind = Kind::Switch;
    } else {
        kind = Kind::Property;
    }
    const Optional<StringView> own = property.getPropertyName();
    propertyName = own ? String(*own) : String();
    name = declaration.name ? *declaration.name : propertyName;
    shortName = declaration.shortName;
    description = declaration.description;
    required = declaration.required;
    forcedValue = declaration.forcedValue;
    // Needs the final kind, so it has to follow the choice above.
    parserFunction = getParserFunction(kind);
    // Default and hint are turned into text once, here, so the help can be printed without access
    // to an options object.
    defaultValueText = defaultText(property);
    valueHint = hintFor(property);
}

// Gives "-v, --verbose", or "--verbose" without a short name. Help rows and error messages both
// use this form.
String CommandLineParserBase::Argument::describe() const {
    String text;
    if (shortName) text << u'-' << *shortName << u", ";
    return text << u"--" << name;
}

void CommandLineParserBase::Argument::parse(GenericPropertyAccessor& property, const String& value) const {
    // A failing parser function throws, so onParsed is reached only when the value was stored.
    parserFunction(*this, property, value);
    if (onParsed) onParsed(*this);
}

// Property and List share parseProperty, which looks at the property's element type rather than at
// the kind.
CommandLineParserBase::Argument::ParserFunction CommandLineParserBase::Argument::getParserFunction(Kind kind) {
    switch (kind) {
    case Kind::Switch: return &parseSwitch;
    case Kind::Counter: return &parseCounter;
    case Kind::ForcedValue: return &parseForcedValue;
    default: return &parseProperty;
    }
}

void CommandLineParserBase::Argument::parseProperty(const Argument& argument, GenericPropertyAccessor& property,
                                                    const String& value) {
    // Without an element type the property is a single value, and a repeated argument overwrites
    // it. For a list, one element is added behind those already there, so defaults stay in front.
    const SharedPtr<TypeDefinition> elementType = property.getListElementType();
    if (!elementType) {
        setFromText(argument, property.getUserData(), property, value);
        return;
    }
    // The shortcut takes the text as it is, so a converter rules it out.
    if (!hasConverter(property.getUserData()) && appendTextInPlace(property, elementType, value)) return;
    // The element is parsed on its own first, so a malformed value throws before the list is
    // touched. A converter declared on the list receives this single element as its target, not
    // the list.
    GenericObject element = GenericObject::construct(elementType);
    GenericPropertyAccessor elementAccessor(element);
    setFromText(argument, property.getUserData(), elementAccessor, value);
    Expected<GenericList, String> list = property.getListValue();
    if (!list) throw Exception(list.error());
    DataObjects::ListObject& items = list.value().getListObject();
    void* slot = items.insert(items.getCount(), 1);
    // Writes the parsed value into the new slot; the list reaches the property only through
    // setListValue below.
    element.getValueObject().storeValue(DataObjects::TargetVariableReference{elementType.get(), slot});
    const GenericPropertyAccessor::Done stored = property.setListValue(std::move(list).value());
    if (!stored) throw Exception(stored.error());
}

void CommandLineParserBase::Argument::parseSwitch(const Argument&, GenericPropertyAccessor& property, const String&) {
    GenericObject& object = property.getObject();
    // Writes only when the value is still false, so repeating a switch does not set the property
    // again.
    if (!object.getValue<bool>(property.getPath())) object.setValue(true, property.getPath());
}

void CommandLineParserBase::Argument::parseCounter(const Argument& argument, GenericPropertyAccessor& property,
                                                   const String&) {
    double wanted = 0;
    double stored = 0;
    if (!incrementInPlace(property, wanted, stored)) {
        // Fallback for properties the direct step does not handle. The result of the write is
        // ignored because the value read back shows whether the step took effect.
        const Expected<double, String> current = property.getNumericValue();
        if (!current) throw Exception(current.error());
        wanted = current.value() + 1;
        (void)property.setNumericValue(wanted);
        const Expected<double, String> after = property.getNumericValue();
        if (!after) throw Exception(after.error());
        stored = after.value();
    }
    // A difference means the type or the property's range stopped the step. For a counter held at
    // 3, the fourth step ends with "more than 3 times".
    if (stored != wanted) {
        throw ApplicationArgumentException(String(u"Cannot increment argument ")
                                           << argument.describe() << u" more than "
                                           << String::fromAscii(std::to_string(static_cast<int64_t>(stored)).c_str()) << u" times.");
    }
}

void CommandLineParserBase::Argument::parseForcedValue(const Argument& argument, GenericPropertyAccessor& property,
                                                       const String&) {
    // This is a mistake in the declaration, not in the user's input, so it throws a plain
    // Exception, which parseCommandLine does not turn into an error text.
    if (!argument.forcedValue) throw Exception(u"bad_optional_access");
    // The declared text goes the same way as a typed value, including converter and list handling.
    // Several ForcedValue arguments can therefore share one property, each storing its own text.
    parseProperty(argument, property, *argument.forcedValue);
}

// The parser

bool CommandLineParserBase::CodeUnitLess::operator()(const String& a, const String& b) const {
    return (a.view() <=> b.view()) < 0;
}

CommandLineParserBase::CommandLineParserBase(Stack<Argument> taken) : arguments(std::move(taken)) {
    executableName = String(Io::Path(getExecutableFilePath()).fileName(Io::Path::SplitFlag::RemoveExtension));
    applicationName = executableName;
    version = getLibVersion().toString(VersionInfo::Format::Descriptive);
    for (Argument& argument : arguments) {
        // The callbacks hold `this`, so they must not be used after the parser is gone. From here
        // on `arguments` must also keep its elements in place during a parse, since
        // missingRequired points into it.
        argument.onParsed = [this](const Argument& parsed) { markGiven(parsed); };
    }
}

CommandLineParserBase::~CommandLineParserBase() = default;

Stack<CommandLineParserBase::Argument> CommandLineParserBase::getArgumentsFromDataObject(GenericObject options) {
    Stack<Argument> found;
    GenericPropertyAccessor root(options);
    root.enumerateLeaves([&found](GenericPropertyAccessor leaf) {
        const auto* declarations = leaf.getUserData().getEntry<Stack<ApplicationArgument>>(kApplicationArgumentKey);
        if (declarations != nullptr) {
            // One property may declare several arguments, which then share a propertyName. The
            // order found here is the order of the help rows and of the search, where the first
            // match wins.
            for (const ApplicationArgument& declaration : *declarations) found.push(Argument(declaration, leaf));
        }
        return true;
    });
    return found;
}

// Returns the index of the last string used: `index` itself, or the next one if the value came
// from there. The caller's loop continues behind it.
int32_t CommandLineParserBase::parseMatched(const Argument& argument, GenericObject& options,
                                            ArrayView<const String> strings, int32_t index,
                                            Optional<StringView> inlineValue) const {
    // The position in `arguments` is also the position in the path cache, so `argument` must be a
    // reference into that stack and not a copy.
    const auto slot = int32_t(&argument - arguments.data());
    GenericPropertyAccessor property(options, pathsFor(options)[slot], nullptr);
    if (!takesValue(argument.kind)) {
        argument.parse(property, String());
        return index;
    }
    // An inline value is taken as it is, even if empty or starting with a dash, so "--name=-v"
    // stores "-v".
    if (inlineValue) {
        argument.parse(property, String(*inlineValue));
        return index;
    }
    const int32_t next = index + 1;
    // A following string that looks like an option is not used up as a value: "--offset -5" stores
    // -5, but "--offset -v" reports a missing value.
    if (next < strings.size() && !strings[next].view().startsWith(u"--") && !startsWithLetterOption(strings[next].view())) {
        argument.parse(property, strings[next]);
        return next;
    }
    throw ApplicationArgumentException(String(u"Missing value for argument ") << argument.describe());
}

int32_t CommandLineParserBase::parseLong(GenericObject& options, ArrayView<const String> strings,
                                         int32_t index) const {
    const StringView text = strings[index].view();
    const StringView rest = text.getSubstr(2);
    // Only the first "=" separates name and value, so "--define=a=b" gives the name "define" and
    // the value "a=b".
    const Optional<int> equals = rest.find(u"=");
    const StringView namePart = equals ? rest.getSubstr(0, *equals) : rest;
    for (const Argument& argument : arguments) {
        // The name must match in full; shortened forms are reported as unknown.
        if (argument.name.view() == namePart) {
            const Optional<StringView> value = equals ? Optional<StringView>(rest.getSubstr(*equals + 1)) : Optional<StringView>();
            return parseMatched(argument, options, strings, index, value);
        }
    }
    throw ApplicationArgumentException(String(u"Unknown argument ") << text);
}

int32_t CommandLineParserBase::parseShort(GenericObject& options, ArrayView<const String> strings,
                                          int32_t index) const {
    const StringView text = strings[index].view();
    const StringView rest = text.getSubstr(1);
    const Optional<int> equals = rest.find(u"=");
    const StringView letters = equals ? rest.getSubstr(0, *equals) : rest;
    int32_t last = index;
    // Each letter is an argument of its own, applied from left to right: "-vvn=5" handles v twice
    // and then gives n the value 5.
    for (int64_t i = 0; i < letters.length(); ++i) {
        const char16_t letter = letters[i];
        const Argument* match = nullptr;
        for (const Argument& argument : arguments) {
            if (argument.shortName && *argument.shortName == letter) {
                match = &argument;
                break;
            }
        }
        if (match == nullptr) {
            throw ApplicationArgumentException(String(u"Unknown short argument ") << letter << u" in " << text);
        }
        // Only the last letter may take a value, so "-n5" is an error instead of n with 5; "-n=5"
        // and "-n 5" work.
        if (takesValue(match->kind) && i + 1 < letters.length()) {
            throw ApplicationArgumentException(
                String(u"Argument ") << match->describe()
                                     << u" was given and requires value, but is not last element of short argument list "
                                     << text);
        }
        const Optional<StringView> value =
            equals ? Optional<StringView>(rest.getSubstr(*equals + 1)) : Optional<StringView>();
        // Letters before the last take no value and return `index`, so just the last one can move
        // on to the next string.
        last = parseMatched(*match, options, strings, index, value);
    }
    return last;
}

bool CommandLineParserBase::isMissing(const String& propertyName) const {
    // Compared by property, not by argument, because any argument that sets the property satisfies
    // the requirement.
    for (const Argument* missing : missingRequired) {
        if (missing->propertyName.view() == propertyName.view()) return true;
    }
    return false;
}

void CommandLineParserBase::markGiven(const Argument& parsed) const {
    for (int32_t i = 0; i < missingRequired.size(); ++i) {
        if (missingRequired[i]->propertyName.view() == parsed.propertyName.view()) {
            // parseCommandLine lists a property at most once, so the search can stop here. A
            // repeated argument finds no entry and changes nothing.
            missingRequired.removeAt(i);
            return;
        }
    }
}

const Stack<DataObjects::PropertyPath>& CommandLineParserBase::pathsFor(const GenericObject& options) const {
    const SharedPtr<DataObjects::TypeDefinition>& type = options.getValueObject().getType();
    // Paths are resolved again only when the options type changes. The weak reference does not
    // keep the type alive, and an expired one locks to null, so a new type at the same address is
    // not mistaken for the old one.
    if (!type || m_pathsType.lock().get() != type.get()) {
        Stack<DataObjects::PropertyPath> paths;
        for (const Argument& argument : arguments) paths.push(options.parseUnsafe(argument.propertyName.view()));
        // These three follow the argument paths in this fixed order, and parseCommandLine reads
        // them by offset. The options type must have all three properties.
        for (const char16_t* name : {u"positionalArguments", u"showHelp", u"showVersion"}) {
            paths.push(options.parseUnsafe(name));
        }
        // Replaced only after every path was resolved, so an exception above leaves the old paths
        // together with their type.
        m_paths = std::move(paths);
        m_pathsType = type;
    }
    return m_paths;
}

// Values are stored while the strings are read and are not rolled back, so after an error
// `options` may hold those of the arguments before it.
Expected<bool, String> CommandLineParserBase::parseCommandLine(GenericObject& options,
                                                               ArrayView<const String> strings) const {
    // Empties the list on every way out, exceptions included, so no pointers into `arguments` are
    // left between parses.
    struct Clear {
        Stack<const Argument*>& missing;
        ~Clear() { missing.resize(0); }
    } clear{missingRequired};
    missingRequired.resize(0);
    for (const Argument& argument : arguments) {
        // `required` counts only for kinds that take a value. Where several such arguments share a
        // property, the first one declared stands for it in the error message.
        if (takesValue(argument.kind) && argument.required && !isMissing(argument.propertyName)) {
            missingRequired.push(&argument);
        }
    }
    Stack<String> positional;
    try {
        for (int32_t i = 0; i < int32_t(strings.size()); ++i) {
            const StringView text = strings[i].view();
            bool ignored = false;
            // Checked only for strings that start a new argument; one already used as the value of
            // the argument before it never gets here.
            for (const String& prefix : ignoredPrefixes) ignored = ignored || text.startsWith(prefix.view());
            if (ignored) continue;
            // Has to be tested before the single dash, which would match these strings too.
            if (text.startsWith(u"--")) {
                i = parseLong(options, strings, i);
            } else if (text.startsWith(u"-")) {
                i = parseShort(options, strings, i);
            } else {
                positional.push(strings[i]);
            }
        }
    } catch (const ApplicationArgumentException& e) {
        return Unexpected(e.whatString());
    }
    const Stack<DataObjects::PropertyPath>& paths = pathsFor(options);
    const int32_t named = arguments.size();
    // From here on exceptions are no longer turned into an error text but reach the caller.
    GenericPropertyAccessor positionalProperty(options, paths[named], nullptr);
    storePositional(positionalProperty, positional);
    const bool showHelp = options.getValue<bool>(paths[named + 1]);
    const bool showVersion = options.getValue<bool>(paths[named + 2]);
    // Asking for help or the version succeeds even when required arguments are missing; acting on
    // the two flags is left to the caller.
    if (missingRequired.isEmpty() || showHelp || showVersion) return true;
    // Sorted by property name, so the order in the message does not depend on the order of
    // declaration.
    std::sort(missingRequired.begin(), missingRequired.end(), [](const Argument* a, const Argument* b) {
        return CodeUnitLess()(a->propertyName, b->propertyName);
    });
    // The result reads like "Missing required arguments: --input; -o, --output".
    String message(u"Missing required arguments: ");
    bool first = true;
    for (const Argument* argument : missingRequired) {
        if (!first) message << u"; ";
        message << argument->describe();
        first = false;
    }
    return Unexpected(std::move(message));
}

} // namespace Norix
