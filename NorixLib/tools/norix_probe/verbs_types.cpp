// Verbs of the data-object types: type-name (the canonical-name pipeline) and
// type-signature (the structure of a type's stored form).

#include <cstdio>
#include <cstring>

#include "NorixLib/base/Array.h"
#include "NorixLib/base/FlatMap.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/base/StaticArray.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/common/Lib.h"
#include "NorixLib/geometry/Vector3.h"
#include "NorixLib/model/dataObjects/types/EnumTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/ListTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/types/TypeNames.h"
#include "NorixLib/model/dataObjects/types/TypeSignatureBuilder.h"
#include "NorixLib/testing/SampleValueType.h"
#include "ProbeOutput.h"
#include "Verbs.h"

namespace NorixProbe::Render {
// A sample enumeration for the type verbs. It stands in a named namespace, so its native name
// carries a qualification for the name functions to work on. Its values must stay in step with
// kModeItems.
enum class Mode : int32_t { Off = 0, On = 1 };
}

namespace NorixProbe {
namespace {

using namespace Norix::DataObjects;
using Norix::String;
using Norix::TypeIndex;

// Pairs each value of Mode with its name. Both probe_mode and probe_sample are built from this
// table and kModeInfo, so a change here shows in the signatures of both.
const Norix::GenericEnumItem kModeItems[] = {{0, Norix::StringView(u"Off")}, {1, Norix::StringView(u"On")}};
const Norix::EnumTypeInfo kModeInfo{TypeIndex::of<Render::Mode>(), 4, 0};

// Starts the library for the verb and stops it when the verb ends.
class Library {
public:
    // The library is started first; the names are registered only afterwards, in the database that
    // the verbs then consult.
    Library() {
        Norix::Lib::startup();
        ensureCanonicalName<int32_t>(u"int32");
        ensureCanonicalName<float>(u"flt32");
        ensureCanonicalName<double>(u"flt64");
        ensureCanonicalName<int64_t>(u"int64");
        ensureCanonicalName<Norix::Dir>(u"dir4");
    }
    // Not copyable, because each object shuts the library down in its destructor and a copy would
    // do so a second time.
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    // Runs on every way out of a verb, whether by an early return or an exception, so the verbs
    // need no cleanup code.
    ~Library() { Norix::Lib::shutdown(); }

private:
    // Registers a name only if the type's native name has none yet, so a canonical name that is
    // already present is kept and the one given here is a fallback.
    template <class T>
    static void ensureCanonicalName(const char16_t* name) {
        const String native = Detail::getTypeNameFromTypeIndex(TypeIndex::of<T>(), Detail::TypeNameFormat::Native);
        if (!TypeDatabase::lookupCanonicalTypeName(native)) {
            TypeDatabase::registerCanonicalTypeName(TypeIndex::of<T>(), String(name));
        }
    }
};

// Prints a message to stderr and returns 1, the exit code for a type that cannot be resolved or
// inspected.
int refuse(const String& message) {
    std::fprintf(stderr, "%s\n", message.toStdString().c_str());
    return 1;
}

// Prints one line for T, with the native name, a tab and the canonical name. A Library must be
// alive, as the canonical names come from what it has registered.
template <class T>
void printSample() {
    const TypeIndex type = TypeIndex::of<T>();
    printLine(String(Detail::getTypeNameFromTypeIndex(type, Detail::TypeNameFormat::Native))
              << u'\t' << Detail::getTypeNameFromTypeIndex(type, Detail::TypeNameFormat::Canonical));
}

int typeNameVerb(std::span<char* const> args) {
    constexpr const char* usage = "type-name native|canonical|sanitize TEXT | type-name samples";
    // Handled ahead of the argument count below, because this is the only form with a single
    // argument.
    if (args.size() == 1 && std::strcmp(args[0], "samples") == 0) {
        Library library;
        printSample<Norix::Array<int32_t>>();
        printSample<Norix::StaticArray<float, 4>>();
        printSample<Norix::FlatMap<int32_t, float>>();
        printSample<Norix::Optional<double>>();
        printSample<Norix::Stack<Norix::Dir*>>();
        printSample<int64_t>();
        return 0;
    }
    if (args.size() != 2) {
        return usageError(usage);
    }
    const String text = fromUtf8(args[1]);
    Library library;
    if (std::strcmp(args[0], "native") == 0) {
        printLine(Detail::processTypeName(text, Detail::TypeNameFormat::Native));
    } else if (std::strcmp(args[0], "canonical") == 0) {
        printLine(Detail::processTypeName(text, Detail::TypeNameFormat::Canonical));
    } else if (std::strcmp(args[0], "sanitize") == 0) {
        printLine(sanitizeCanonicalTypeName(text));
    } else {
        // An unknown mode is noticed only here, with the library already started; the destructor
        // of library stops it again.
        return usageError(usage);
    }
    return 0;
}

// A registered name, "list<T>" (nesting allowed), "probe_mode" or "probe_sample".
Norix::SharedPtr<TypeDefinition> resolveType(const String& name) {
    // The view refers to the text of name and is used only while name lives; parts handed on are
    // copied into a String first.
    const Norix::StringView view(name);
    if (view.startsWith(u"list<") && view.endsWith(u">")) {
        // Strips the 5 characters of "list<" and the closing ">", 6 in all: "list<int32>" has 11
        // characters, so 5 are taken from position 5, giving "int32". The call recurses, so
        // "list<list<int32>>" is peeled one layer at a time.
        const Norix::SharedPtr<TypeDefinition> element = resolveType(String(view.getSubstr(5, view.length() - 6)));
        // A null element is passed up as null, so an unknown name at the innermost level makes the
        // whole list unknown.
        return element ? Norix::SharedPtr<TypeDefinition>(ListTypeDefinition::makeListType(element)) : nullptr;
    }
    if (view == Norix::StringView(u"probe_mode")) {
        // The enumeration is registered on demand, before it is looked up by its type; a refused
        // registration counts as an unknown type.
        if (!Detail::registerEnum(kModeInfo, kModeItems)) {
            return nullptr;
        }
        return TypeDatabase::lookupNativeTypeDefinition(kModeInfo.type);
    }
    if (view == Norix::StringView(u"probe_sample")) {
        return NorixTest::makeSampleType(u"probe_sample", kModeInfo, kModeItems);
    }
    return TypeDatabase::lookupTypeDefinition(name);
}

// Resolves the name, then prints the type's own name and its signature on two lines. Failures come
// either as a null type or as an exception, and both end with 1.
int typeSignatureVerb(std::span<char* const> args) {
    if (args.size() != 1) {
        return usageError("type-signature TYPE");
    }
    const String name = fromUtf8(args[0]);
    Library library;
    try {
        // Declared inside the try block, after library, so the type is released before the library
        // shuts down.
        const Norix::SharedPtr<TypeDefinition> type = resolveType(name);
        if (!type) {
            return refuse(String(u"Unknown type ") << name.view().quoted() << u".");
        }
        TypeSignatureBuilder builder;
        // The type must be inspected first, since the signature is read from the builder
        // afterwards.
        builder.inspectType(*type);
        printLine(String(u"name=") << type->getName());
        printLine(String(u"signature=") << builder.getSignature());
    } catch (const std::exception& e) {
        return refuse(Norix::exceptionToString(e));
    }
    return 0;
}

} // namespace

// Each row joins a name, its argument help and its function, and the row of nulls ends the table.
const Verb kTypesVerbs[] = {
    {"type-name", "native|canonical|sanitize TEXT | samples", typeNameVerb},
    {"type-signature", "TYPE (a registered name, list<T>, probe_mode or probe_sample)", typeSignatureVerb},
    {nullptr, nullptr, nullptr},
};

} // namespace NorixProbe
