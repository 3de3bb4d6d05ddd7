// Verbs of the data-object values: prop-path (text and numeric forms of
// property paths, and their enumeration) over object types read from a
// schema file:
//   object NAME [parent=P] [version=N]   starts an object type
//   property NAME TYPE                   adds a property to it
// TYPE is a registered type name, an object of the file defined above (the
// latest of that name) or list<T>; "#" starts a comment.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/common/Lib.h"
#include "NorixLib/model/dataObjects/types/ListTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/ObjectDefinition.h"
#include "NorixLib/model/dataObjects/types/PropertyPath.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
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
    ValuesLibrary() {
        Norix::Lib::startup();
    }
    ValuesLibrary(const ValuesLibrary&) = delete;
    ValuesLibrary& operator=(const ValuesLibrary&) = delete;
    ~ValuesLibrary() { Norix::Lib::shutdown(); }
};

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
            readLine(line, std::string(file) + ":" + std::to_string(number) + ": ");
        }
        finish();
    }

    /// Object types in file order.
    const std::vector<SharedPtr<ObjectDefinition>>& objects() const { return m_objects; }

    /// The latest object of that name, else null.
    SharedPtr<ObjectDefinition> object(const std::string& name) const {
        const auto found = m_latest.find(name);
        return found != m_latest.end() ? found->second : nullptr;
    }

    SharedPtr<TypeDefinition> resolve(const std::string& name) const {
        if (name.size() > 6 && name.compare(0, 5, "list<") == 0 && name.back() == '>') {
            const SharedPtr<TypeDefinition> element = resolve(name.substr(5, name.size() - 6));
            return element ? SharedPtr<TypeDefinition>(ListTypeDefinition::makeListType(element)) : nullptr;
        }
        if (SharedPtr<ObjectDefinition> defined = object(name)) {
            return defined;
        }
        return TypeDatabase::lookupTypeDefinition(fromUtf8(name.c_str()));
    }

private:
    struct Open {
        std::string name;
        SharedPtr<ObjectDefinition> parent;
        int32_t version = 1;
        ObjectLayout layout;
    };

    void readLine(std::string line, const std::string& where) {
        if (const size_t hash = line.find('#'); hash != std::string::npos) {
            line.erase(hash);
        }
        std::istringstream words(line);
        std::vector<std::string> items;
        for (std::string word; words >> word;) {
            items.push_back(word);
        }
        if (items.empty()) {
            return;
        }
        if (items[0] == "object" && items.size() >= 2) {
            finish();
            m_open = std::make_unique<Open>();
            m_open->name = items[1];
            for (size_t i = 2; i < items.size(); ++i) {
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
            m_open->layout.beginLayout(m_open->parent);
        } else if (items[0] == "property" && items.size() == 3) {
            if (!m_open) {
                throw Refusal{where + "a property outside an object."};
            }
            const SharedPtr<TypeDefinition> type = resolve(items[2]);
            if (!type) {
                throw Refusal{where + "unknown type \"" + items[2] + "\"."};
            }
            m_open->layout.addProperty(Norix::makeSharedPtr<PropertyDefinition>(fromUtf8(items[1].c_str()), type));
        } else {
            throw Refusal{where + "expected \"object NAME [parent=P] [version=N]\" or \"property NAME TYPE\"."};
        }
    }

    static int32_t parseVersion(const std::string& text, const std::string& where) {
        char* end = nullptr;
        errno = 0;
        const long value = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0' || errno != 0 || value < INT32_MIN || value > INT32_MAX) {
            throw Refusal{where + "malformed version \"" + text + "\"."};
        }
        return int32_t(value);
    }

    void finish() {
        if (!m_open) {
            return;
        }
        m_open->layout.endLayout();
        auto type = Norix::makeSharedPtr<ObjectDefinition>(fromUtf8(m_open->name.c_str()), m_open->version,
                                                           std::move(m_open->layout));
        m_latest[m_open->name] = type;
        m_objects.push_back(std::move(type));
        m_open.reset();
    }

    std::vector<SharedPtr<ObjectDefinition>> m_objects;
    std::map<std::string, SharedPtr<ObjectDefinition>> m_latest;
    std::unique_ptr<Open> m_open;
};

PropertyPath parsedOrRefused(const TypeDefinition& type, const char* text) {
    auto parsed = PropertyPath::fromString(type, fromUtf8(text));
    if (!parsed) {
        throw Refusal{parsed.error().toStdString()};
    }
    return std::move(parsed).value();
}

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
        const uint64_t code = PropertyPath::encode(*root, path, &radix);
        printLine(String(u"path=") << PropertyPath::toString(path));
        printLine(fromUtf8(("code=" + std::to_string(code) + " radix=" + std::to_string(radix)).c_str()));
    } else if (action == "decode" && args.size() == 4) {
        char* end = nullptr;
        errno = 0;
        const unsigned long long code = std::strtoull(args[3], &end, 10);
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
            return 2;
        }
        PropertyPath prefix = args.size() == 5 ? parsedOrRefused(*root, args[4]) : PropertyPath();
        const TypeDefinition* at = root.get();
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
    try {
        const int status = runPropPath(args);
        return status == 2 ? usageError(usage) : status;
    } catch (const Refusal& refusal) {
        std::fprintf(stderr, "%s\n", refusal.message.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", Norix::exceptionToString(e).toStdString().c_str());
    }
    return 1;
}

} // namespace

const Verb kValuesVerbs[] = {
    {"prop-path", "SCHEMA ROOT parse TEXT | decode N | enum children|leaves|all [PREFIX]", propPathVerb},
    {nullptr, nullptr, nullptr},
};

} // namespace NorixProbe
