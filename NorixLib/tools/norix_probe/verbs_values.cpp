// Verbs of the data-object values over object types read from a schema
// file: prop-path (text and numeric forms of property paths, and their
// enumeration), catalog (a type catalogue of the file's objects), and
// value-write / value-read (a value object with its type catalogue in a
// container or in XML files). The schema file:
//   object NAME [parent=P] [version=N]   starts an object type
//   property NAME TYPE                   adds a property to it
// TYPE is a registered type name, an object of the file defined above (the
// latest of that name) or list<T>; "#" starts a comment.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/common/Lib.h"
#include "NorixLib/io/BinaryContainer.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/FileStream.h"
#include "NorixLib/io/SimpleTextSerialization.h"
#include "NorixLib/io/XmlSerialization.h"
#include "NorixLib/model/dataObjects/types/EnumTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/ListTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/ObjectDefinition.h"
#include "NorixLib/model/dataObjects/types/PropertyPath.h"
#include "NorixLib/model/dataObjects/types/TypeCatalog.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/types/TypeDefinitionSaver.h"
#include "NorixLib/model/dataObjects/values/ControllerSerialization.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "ProbeOutput.h"
#include "Verbs.h"

namespace NorixProbe {
namespace {

using namespace Norix::DataObjects;
using Norix::SharedPtr;
using Norix::String;

// A refusal with the library's (or the schema reader's) message.
struct Refusal {
    std::string message;
};

// The library started (with its built-in value types) for one verb.
class ValuesLibrary {
public:
    // Construct this before the first Schema: resolving a property type may look it up in the
    // library's type database. The verbs declare it outside the body they run, so schemas,
    // catalogues and values are destroyed before shutdown().
    ValuesLibrary() {
        Norix::Lib::startup();
    }
    // A copy would call shutdown() a second time for a single startup().
    ValuesLibrary(const ValuesLibrary&) = delete;
    ValuesLibrary& operator=(const ValuesLibrary&) = delete;
    ~ValuesLibrary() { Norix::Lib::shutdown(); }
};

// Reads the whole file in the constructor, so a Schema that exists has been parsed without a
// refusal. A redefined name stays in m_objects twice but maps to the newer type in m_latest;
// properties resolved earlier keep pointing to the older one.
class Schema {
public:
    explicit Schema(const char* file) {
        std::ifstream in(file);
        if (!in) {
            throw Refusal{std::string("Cannot open the schema file \"") + file + "\"."};
        }
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            // The number counts blank and comment lines too, so a message starts with the position
            // an editor shows, such as "types.txt:3: ".
            readLine(line, std::string(file) + ":" + std::to_string(number) + ": ");
        }
        // An object is closed by the next "object" line, and the last one has none, so it is
        // closed here. For an empty file this does nothing.
        finish();
    }

    /// Object types in file order.
    const std::vector<SharedPtr<ObjectDefinition>>& objects() const { return m_objects; }

    /// The latest object of that name, else null.
    SharedPtr<ObjectDefinition> object(const std::string& name) const {
        const auto found = m_latest.find(name);
        return found != m_latest.end() ? found->second : nullptr;
    }

    // Unwraps lists by recursion: "list<int>" has 9 characters, so substr(5, 3) yields "int", and
    // nested lists peel off one layer per call. "list<>" has 6 characters, fails the size test and
    // is looked up as a plain name. Null means the innermost name is unknown.
    SharedPtr<TypeDefinition> resolve(const std::string& name) const {
        if (name.size() > 6 && name.compare(0, 5, "list<") == 0 && name.back() == '>') {
            const SharedPtr<TypeDefinition> element = resolve(name.substr(5, name.size() - 6));
            return element ? SharedPtr<TypeDefinition>(ListTypeDefinition::makeListType(element)) : nullptr;
        }
        // The file's own objects are tried first, so they hide a registered type of the same name.
        if (SharedPtr<ObjectDefinition> defined = object(name)) {
            return defined;
        }
        return TypeDatabase::lookupTypeDefinition(fromUtf8(name.c_str()));
    }

private:
    // The object whose property lines are still being read. It becomes an ObjectDefinition in
    // finish(), and until then resolve() does not find it.
    struct Open {
        std::string name;
        SharedPtr<ObjectDefinition> parent;
        int32_t version = 1;
        ObjectLayout layout;
    };

    void readLine(std::string line, const std::string& where) {
        // The cut is made at the first '#' anywhere in the line, even in the middle of a name.
        if (const size_t hash = line.find('#'); hash != std::string::npos) {
            line.erase(hash);
        }
        // Words are split at white space, so a type has to be written without blanks: "list< int
        // >" would count as three words and the property line would be refused.
        std::istringstream words(line);
        std::vector<std::string> items;
        for (std::string word; words >> word;) {
            items.push_back(word);
        }
        if (items.empty()) {
            return;
        }
        if (items[0] == "object" && items.size() >= 2) {
            // Closes the previous object before the options are read, so that "parent=" can name
            // it. With "object A parent=A" the parent is the earlier A.
            finish();
            m_open = std::make_unique<Open>();
            m_open->name = items[1];
            for (size_t i = 2; i < items.size(); ++i) {
                // Comparing a word shorter than the prefix yields a mismatch and does not throw.
                // Options may come in either order, and a repeated one overrides the first.
                if (items[i].compare(0, 7, "parent=") == 0) {
                    m_open->parent = object(items[i].substr(7));
                    if (!m_open->parent) {
                        throw Refusal{where + "unknown parent object \"" + items[i].substr(7) + "\"."};
                    }
                } else if (items[i].compare(0, 8, "version=") == 0) {
                    m_open->version = parseVersion(items[i].substr(8), where);
                } else {
                    throw Refusal{where + "unknown object option \"" + items[i] + "\"."};
                }
            }
            // Started after the option loop, because the parent may be given after the version.
            // Without a parent option the pointer passed is null.
            m_open->layout.beginLayout(m_open->parent);
        } else if (items[0] == "property" && items.size() == 3) {
            if (!m_open) {
                throw Refusal{where + "a property outside an object."};
            }
            // The open object is not in m_latest yet, so a property of its own name's type gets an
            // earlier object of that name, then a registered type, and is otherwise refused.
            const SharedPtr<TypeDefinition> type = resolve(items[2]);
            if (!type) {
                throw Refusal{where + "unknown type \"" + items[2] + "\"."};
            }
            m_open->layout.addProperty(Norix::makeSharedPtr<PropertyDefinition>(fromUtf8(items[1].c_str()), type));
        } else {
            throw Refusal{where + "expected \"object NAME [parent=P] [version=N]\" or \"property NAME TYPE\"."};
        }
    }

    // Takes a whole decimal number that fits in int32_t. "2x" stops at the 'x' and is refused, as
    // is the empty text left by "version=".
    static int32_t parseVersion(const std::string& text, const std::string& where) {
        char* end = nullptr;
        // strtol leaves errno alone on success, so an old value would look like an overflow.
        errno = 0;
        const long value = std::strtol(text.c_str(), &end, 10);
        // The explicit range matters where long has 64 bits: 2147483648 then converts without an
        // error but does not fit the result.
        if (text.empty() || *end != '\0' || errno != 0 || value < INT32_MIN || value > INT32_MAX) {
            throw Refusal{where + "malformed version \"" + text + "\"."};
        }
        return int32_t(value);
    }

    // Turns the open object into a finished type and closes it. The call is harmless with nothing
    // open, which is the case at the first "object" line.
    void finish() {
        if (!m_open) {
            return;
        }
        m_open->layout.endLayout();
        auto type = Norix::makeSharedPtr<ObjectDefinition>(fromUtf8(m_open->name.c_str()), m_open->version,
                                                           std::move(m_open->layout));
        // The map takes its copy first, since the next line moves the pointer away.
        m_latest[m_open->name] = type;
        m_objects.push_back(std::move(type));
        m_open.reset();
    }

    std::vector<SharedPtr<ObjectDefinition>> m_objects;
    std::map<std::string, SharedPtr<ObjectDefinition>> m_latest;
    std::unique_ptr<Open> m_open;
};

// Runs a verb body, printing a refusal's message on standard error (exit 1).
template <class Body>
int refusing(Body&& body) {
    try {
        // The body's own status passes through, so a 2 from runPropPath reaches its caller.
        // Refusal does not derive from std::exception and therefore has its own handler;
        // exceptions of other types are not caught here.
        return body();
    } catch (const Refusal& refusal) {
        std::fprintf(stderr, "%s\n", refusal.message.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", Norix::exceptionToString(e).toStdString().c_str());
    }
    return 1;
}

// Turns the parser's error result into a Refusal, so callers can use the path without a check.
// They still have to handle an empty path.
PropertyPath parsedOrRefused(const TypeDefinition& type, const char* text) {
    auto parsed = PropertyPath::fromString(type, fromUtf8(text));
    if (!parsed) {
        throw Refusal{parsed.error().toStdString()};
    }
    return std::move(parsed).value();
}

// Needs at least three arguments, which propPathVerb checks. The schema and the root are tested
// before the action, so a bad root ends with status 1 even if the action is wrong too. A result of
// 2 asks the caller to print the usage.
int runPropPath(std::span<char* const> args) {
    const Schema schema(args[0]);
    const SharedPtr<ObjectDefinition> root = schema.object(args[1]);
    if (!root) {
        throw Refusal{std::string("Unknown object type \"") + args[1] + "\"."};
    }
    const std::string action = args[2];
    if (action == "parse" && args.size() == 4) {
        const PropertyPath path = parsedOrRefused(*root, args[3]);
        uint64_t radix = 0;
        const uint64_t code = PropertyPath::encode(*root, path, radix);
        printLine(String(u"path=") << PropertyPath::toString(path));
        printLine(fromUtf8(("code=" + std::to_string(code) + " radix=" + std::to_string(radix)).c_str()));
    } else if (action == "decode" && args.size() == 4) {
        char* end = nullptr;
        errno = 0;
        const unsigned long long code = std::strtoull(args[3], &end, 10);
        // strtoull would turn "-1" into 18446744073709551615 and an empty text into 0, so both are
        // refused by their first character. errno catches numbers above the 64-bit range.
        if (*args[3] == '\0' || *args[3] == '-' || *end != '\0' || errno != 0) {
            throw Refusal{std::string("Malformed path code \"") + args[3] + "\"."};
        }
        auto decoded = PropertyPath::decode(*root, uint64_t(code));
        if (!decoded) {
            throw Refusal{decoded.error().toStdString()};
        }
        printLine(String(u"path=") << PropertyPath::toString(*decoded));
    } else if (action == "enum" && (args.size() == 4 || args.size() == 5)) {
        const std::string mode = args[3];
        PropertyPath::Enumerate selected;
        if (mode == "children") {
            selected = PropertyPath::Enumerate::Children;
        } else if (mode == "leaves") {
            selected = PropertyPath::Enumerate::Leaves;
        } else if (mode == "all") {
            selected = PropertyPath::Enumerate::All;
        } else {
            // An unknown mode counts as a usage error, not as a refusal.
            return 2;
        }
        PropertyPath prefix = args.size() == 5 ? parsedOrRefused(*root, args[4]) : PropertyPath();
        const TypeDefinition* at = root.get();
        // With a prefix the enumeration starts at the type of its last property, otherwise at the
        // root. The type is fetched before the prefix is moved into the call below; root keeps the
        // definitions alive meanwhile.
        if (!prefix.isEmpty()) {
            at = prefix[prefix.size() - 1]->getType().get();
        }
        PropertyPath::enumeratePaths(
            *at,
            [](const PropertyPath& path) {
                printLine(PropertyPath::toString(path));
                return true;
            },
            selected, std::move(prefix));
    } else {
        return 2;
    }
    return 0;
}

int propPathVerb(std::span<char* const> args) {
    constexpr const char* usage =
        "prop-path SCHEMA ROOT parse TEXT | decode N | enum children|leaves|all [PREFIX]";
    if (args.size() < 3) {
        return usageError(usage);
    }
    ValuesLibrary library;
    // The usage is printed after refusing() has returned, when the schema read by the body is
    // already destroyed.
    const int status = refusing([&] { return runPropPath(args); });
    return status == 2 ? usageError(usage) : status;
}

// Gets the text from the library's own enum definition of TypeKind, so no second list of names is
// kept here. If the definition is not found or is no enum, or the value has no item, the result is
// "?".
String kindText(TypeKind kind) {
    const auto* kinds = dynamic_cast<const EnumTypeDefinition*>(
        TypeDatabase::lookupNativeTypeDefinition(Norix::TypeIndex::of<TypeKind>()).get());
    const auto text = kinds != nullptr ? Norix::Detail::toString(int64_t(kind), kinds->getItems())
                                       : Norix::Optional<Norix::StringView>();
    return text ? String(*text) : String(u"?");
}

int catalogVerb(std::span<char* const> args) {
    if (args.size() != 1) {
        return usageError("catalog SCHEMA");
    }
    ValuesLibrary library;
    return refusing([&] {
        const Schema schema(args[0]);
        TypeCatalog catalog;
        // Inserts in file order and includes redefinitions, because objects() keeps the older type
        // of a repeated name as well.
        for (const SharedPtr<ObjectDefinition>& object : schema.objects()) {
            catalog.insertTypeDefinition(object);
        }
        for (const SharedPtr<TypeDefinition>& definition : catalog.getTypeDefinitions()) {
            // The name is dereferenced without a test, which relies on the definition having come
            // from this same catalogue.
            String line(*catalog.lookupTypeDefinitionName(definition));
            line << u" " << kindText(definition->getKind());
            // The signature is optional, so a line has the form "NAME KIND" or "NAME KIND
            // SIGNATURE".
            if (const Norix::Optional<String> signature = catalog.lookupTypeSignature(definition)) {
                line << u" " << *signature;
            }
            printLine(line);
        }
        return 0;
    });
}

// The probe's values carry no controllers: every value is written with the
// tag "not controlled", and a controlled one is refused either way.
struct UncontrolledSaver : IControllerSaver {
    // The group name, the group type and the single bool inside have to match
    // UncontrolledLoader::deserializeControllerTag, which reads them back in the same order.
    void serializeControllerTag(Norix::ISerializer& serializer, bool controlled) const override {
        serializer.enterGroup("controlled");
        serializer.serializeBool(controlled);
        serializer.exitGroup("controlled", Norix::Detail::SerializerBase::GroupType::Group);
    }
    void serializeController(Norix::ISerializer&, const SharedPtr<IValueController>&) const override {
        throw Refusal{"Controlled values are not written by the probe."};
    }
};
struct UncontrolledLoader : IControllerLoader {
    bool deserializeControllerTag(Norix::IDeserializer& deserializer) const override {
        deserializer.enterGroup("controlled");
        const bool controlled = deserializer.deserializeBool();
        deserializer.exitGroup("controlled", Norix::Detail::SerializerBase::GroupType::Group);
        return controlled;
    }
    SharedPtr<IValueController> deserializeController(Norix::IDeserializer&) const override {
        throw Refusal{"The stored value has a controller, which the probe does not read."};
    }
};

enum class StoredForm { Binary, Xml };

// The comparison is exact, so "XML" is refused. Call it inside refusing(), since an unknown form
// is reported by throwing.
StoredForm storedForm(const char* text) {
    if (std::strcmp(text, "binary") == 0) {
        return StoredForm::Binary;
    }
    if (std::strcmp(text, "xml") == 0) {
        return StoredForm::Xml;
    }
    throw Refusal{std::string("Unknown stored form \"") + text + "\" (binary or xml)."};
}

Norix::Io::Path pathOf(const std::string& text) { return Norix::Io::Path(fromUtf8(text.c_str())); }

// The position in this table is the index handed to the write and read callbacks: 0 the value, 1
// the definitions, 2 the metadata. The names are also the stems of the XML files, as in
// ".type-definitions.xml".
const char16_t* const kStreamNames[] = {u"value", u".type-definitions", u".type-metadata"};
// Parallel to kStreamNames. The roots lack the leading dot because an XML name cannot start with
// one.
const char16_t* const kXmlRoots[] = {u"value", u"type-definitions", u"type-metadata"};

// Writes `file` through `write(temporary)` under a temporary name, renamed
// into place once complete; a failed write leaves the old file as it was.
template <class Write>
void replaceFile(const std::string& file, Write&& write) {
    // The temporary file lies next to the target, so the rename stays within one directory.
    const std::string temporary = file + ".partial";
    try {
        write(temporary);
        // Reached after write() has returned, when the streams and serializers local to the
        // callback are destroyed and the file is closed.
        std::filesystem::rename(temporary, file);
    } catch (...) {
        // The overload with an error code does not throw, so a failed removal cannot replace the
        // exception being passed on.
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw;
    }
}

// Writes the three streams, each through `write(index, serializer)`: into a
// container, or into a folder of XML files.
template <class Write>
void writeStreams(StoredForm form, const std::string& out, Write&& write) {
    // A container is replaced as a whole, while XML files are replaced one at a time. In both
    // forms index 0 comes first: serializing the value is what fills the catalogue that indexes 1
    // and 2 then write.
    if (form == StoredForm::Binary) {
        replaceFile(out, [&](const std::string& temporary) {
            Norix::BinaryContainer container(pathOf(temporary), Norix::BinaryContainer::Open::Write);
            for (int index = 0; index < 3; ++index) {
                const SharedPtr<Norix::BinaryContainer::DataStream> stream =
                    container.getDataStreamList().addStream(Norix::Io::Path(String(kStreamNames[index])));
                Norix::AutoPtr<Norix::Io::BinaryOutputStream> bytes =
                    stream->openForWriting(Norix::BinaryContainer::Compression::None);
                {
                    // The inner block ends the serializer's life before the stream it writes to is
                    // released.
                    Norix::BinarySerializer serializer(*bytes);
                    write(index, serializer);
                }
                // Releases the stream before the next one is added and before the container is
                // finalized.
                bytes.reset();
            }
            container.finalize();
        });
        return;
    }
    // Creates missing parent folders too; a folder that already exists is no error.
    std::filesystem::create_directories(out);
    for (int index = 0; index < 3; ++index) {
        // For the folder "out" and index 1 this writes "out/.type-definitions.xml.partial" and
        // renames it to "out/.type-definitions.xml".
        replaceFile(out + "/" + String(kStreamNames[index]).toStdString() + ".xml", [&](const std::string& temporary) {
            Norix::Io::FileOutputStream bytes(pathOf(temporary));
            Norix::XmlSerializer serializer(bytes, String(kXmlRoots[index]),
                                            Norix::Flags<Norix::XmlSerializer::Option>(
                                                Norix::XmlSerializer::Option::WriteDeclaration) |
                                                Norix::XmlSerializer::Option::Indent);
            write(index, serializer);
            // Has to happen inside the callback, because replaceFile renames the file as soon as
            // the callback returns.
            serializer.finalize();
        });
    }
}

template <class Read>
void readStreams(StoredForm form, const std::string& in, Read&& read) {
    if (form == StoredForm::Binary) {
        Norix::BinaryContainer container(pathOf(in), Norix::BinaryContainer::Open::Read);
        // Definitions and metadata first, then the value.
        for (const int index : {1, 2, 0}) {
            const SharedPtr<Norix::BinaryContainer::DataStream> stream =
                container.getDataStreamList().getStream(Norix::Io::Path(String(kStreamNames[index])));
            if (!stream) {
                // Names the missing stream, so a container of another kind is refused with a clear
                // message before its data is touched.
                throw Refusal{"The container has no stream \"" + String(kStreamNames[index]).toStdString() + "\"."};
            }
            Norix::AutoPtr<Norix::Io::BinaryInputStream> bytes = stream->openForReading();
            Norix::BinaryDeserializer deserializer(*bytes, stream->getSize());
            read(index, deserializer);
        }
        return;
    }
    // The same order as for a container: the metadata and the value are read through a loader over
    // the catalogue that the definitions have filled.
    for (const int index : {1, 2, 0}) {
        const std::string file = in + "/" + String(kStreamNames[index]).toStdString() + ".xml";
        Norix::Io::FileInputStream bytes(pathOf(file));
        Norix::XmlDeserializer deserializer(bytes);
        read(index, deserializer);
    }
}

// The value of the path's type in its simple text form.
ValueObject valueFromText(const SharedPtr<TypeDefinition>& type, const char* text) {
    ValueObject value(type);
    Norix::SimpleTextDeserializer in(fromUtf8(text));
    value.deserialize(in);
    return value;
}

// The counterpart of valueFromText: both use the simple text form, one for the output of
// value-read, the other for the assignments of value-write.
String textOf(const ValueObject& value) {
    Norix::SimpleTextSerializer out;
    value.serialize(out);
    return out.getResult();
}

int valueWriteVerb(std::span<char* const> args) {
    constexpr const char* usage =
        "value-write binary|xml SCHEMA ROOT OUT [PATH=VALUE]... [--definitions-version 1|2]";
    if (args.size() < 4) {
        return usageError(usage);
    }
    std::vector<const char*> assignments;
    Norix::Optional<TypeCatalog::DefinitionsFormatVersion> version;
    // The first four arguments are positional. Options and assignments may be mixed after them,
    // and since an argument starting with "--" is taken as an option, no assignment can begin that
    // way.
    for (size_t i = 4; i < args.size(); ++i) {
        if (std::strcmp(args[i], "--definitions-version") == 0) {
            if (i + 1 == args.size()) {
                return optionError("option '--definitions-version' needs a value");
            }
            // The increment also consumes the option's value, which would otherwise be taken for
            // an assignment.
            const auto number = wholeNumber("--definitions-version", args[++i], 1, 2);
            if (!number) {
                return 2;
            }
            // Without the option the version stays empty, which leaves the choice of format to
            // serializeDefinitions.
            version = *number == 1 ? TypeCatalog::DefinitionsFormatVersion::v1 : TypeCatalog::DefinitionsFormatVersion::v2;
        } else if (std::strncmp(args[i], "--", 2) == 0) {
            return optionError("unknown option '%s'", args[i]);
        } else {
            assignments.push_back(args[i]);
        }
    }
    ValuesLibrary library;
    return refusing([&] {
        const StoredForm form = storedForm(args[0]);
        const Schema schema(args[1]);
        // Registers all objects of the file, not just the root, before a value is made.
        for (const SharedPtr<ObjectDefinition>& object : schema.objects()) {
            TypeDatabase::registerForeignType(object);
        }
        const SharedPtr<ObjectDefinition> root = schema.object(args[2]);
        if (!root) {
            throw Refusal{std::string("Unknown object type \"") + args[2] + "\"."};
        }
        ValueObject value{SharedPtr<TypeDefinition>(root)};
        for (const char* assignment : assignments) {
            // Splits at the first '=', so "a.b=x=y" sets the path "a.b" to the text "x=y". A path
            // therefore cannot contain '=', but a value can.
            const char* equals = std::strchr(assignment, '=');
            if (equals == nullptr) {
                throw Refusal{std::string("Expected PATH=VALUE, not \"") + assignment + "\"."};
            }
            const std::string pathText(assignment, equals);
            const PropertyPath path = parsedOrRefused(*root, pathText.c_str());
            // An empty path has no last property, and the index path.size() - 1 below would be out
            // of range.
            if (path.isEmpty()) {
                throw Refusal{std::string("Expected PATH=VALUE, not \"") + assignment + "\"."};
            }
            // The text is read as the type of the path's last property. Assignments are applied in
            // the order given.
            value.setValue(valueFromText(path[path.size() - 1]->getType(), equals + 1), path);
        }
        // The saver and the lambda share this catalogue. It starts empty, and what the saver
        // records in it while the value is written is what the other two streams store.
        auto catalog = Norix::makeSharedPtr<TypeCatalog>();
        const auto saver = Norix::makeSharedPtr<TypeDefinitionSaver>(catalog);
        const UncontrolledSaver controllers;
        writeStreams(form, args[3], [&](int index, Norix::ISerializer& serializer) {
            if (index == 0) {
                serializer.contexts().addContext(saver);
                // attach() takes a non-const pointer. UncontrolledSaver has no fields and its
                // overrides are const, so the cast opens nothing to change; the object lives on
                // the stack until writeStreams has returned.
                serializer.contexts().attach<IControllerSaver>(const_cast<UncontrolledSaver*>(&controllers));
                value.serialize(serializer);
            } else if (index == 1) {
                catalog->serializeDefinitions(serializer, Norix::TaskProgress(), version);
            } else {
                // Each stream has its own serializer, so the saver has to be added again for the
                // metadata.
                serializer.contexts().addContext(saver);
                catalog->serializeMetadata(serializer, Norix::TaskProgress());
            }
        });
        return 0;
    });
}

int valueReadVerb(std::span<char* const> args) {
    constexpr const char* usage = "value-read binary|xml IN [--schema SCHEMA]";
    // Accepts exactly two arguments, or four with "--schema" as the third.
    if (args.size() != 2 && !(args.size() == 4 && std::strcmp(args[2], "--schema") == 0)) {
        return usageError(usage);
    }
    ValuesLibrary library;
    return refusing([&] {
        const StoredForm form = storedForm(args[0]);
        // The schema is optional. When given, its objects are registered before the streams are
        // read.
        std::unique_ptr<Schema> schema;
        if (args.size() == 4) {
            schema = std::make_unique<Schema>(args[3]);
            for (const SharedPtr<ObjectDefinition>& object : schema->objects()) {
                TypeDatabase::registerForeignType(object);
            }
        }
        auto catalog = Norix::makeSharedPtr<TypeCatalog>();
        const auto loader = Norix::makeSharedPtr<TypeDefinitionLoader>(catalog);
        const UncontrolledLoader controllers;
        // Starts without a type; deserialize() supplies it from the stored data.
        ValueObject value;
        readStreams(form, args[1], [&](int index, Norix::IDeserializer& deserializer) {
            // Definitions are read without a loader context, since they are what fills the
            // catalogue behind it.
            if (index == 1) {
                catalog->deserializeDefinitions(deserializer, Norix::TaskProgress());
                return;
            }
            deserializer.contexts().addContext(loader);
            if (index == 2) {
                catalog->deserializeMetadata(deserializer, Norix::TaskProgress());
            } else {
                deserializer.contexts().attach<IControllerLoader>(const_cast<UncontrolledLoader*>(&controllers));
                value.deserialize(deserializer);
            }
        });
        const SharedPtr<TypeDefinition>& type = value.getType();
        // A stored value may have no type. That is a valid result, printed as "type " with nothing
        // after it, and there are no properties to list.
        if (!type) {
            printLine(String(u"type "));
            return 0;
        }
        printLine(String(u"type ") << type->getName());
        // Prints one PATH=VALUE line per leaf, the same shape that value-write takes for its
        // assignments.
        PropertyPath::enumeratePaths(
            *type,
            [&](const PropertyPath& path) {
                printLine(PropertyPath::toString(path) << u"=" << textOf(value.getValue(path)));
                return true;
            },
            PropertyPath::Enumerate::Leaves);
        return 0;
    });
}

} // namespace

// The entry of null pointers marks the end of the table. The usage texts are repeated in the verb
// functions, so a changed argument has to be edited in both places.
const Verb kValuesVerbs[] = {
    {"prop-path", "SCHEMA ROOT parse TEXT | decode N | enum children|leaves|all [PREFIX]", propPathVerb},
    {"catalog", "SCHEMA", catalogVerb},
    {"value-write", "binary|xml SCHEMA ROOT OUT [PATH=VALUE]... [--definitions-version 1|2]", valueWriteVerb},
    {"value-read", "binary|xml IN [--schema SCHEMA]", valueReadVerb},
    {nullptr, nullptr, nullptr},
};

} // namespace NorixProbe
