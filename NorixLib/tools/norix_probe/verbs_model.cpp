// The model container verbs: model-write stores the root of a graph file as
// the typed stream "root" of a binary or XML model; model-read reads it back
// and prints the entities in node-walk order.

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/common/Lib.h"
#include "NorixLib/model/entities/EntityGraphUtils.h"
#include "NorixLib/model/io/ModelBinaryContainer.h"
#include "NorixLib/model/io/ModelContainerFeatures.h"
#include "NorixLib/model/io/ModelXmlContainer.h"
#include "ProbeGraphFile.h"
#include "ProbeOutput.h"
#include "Verbs.h"

namespace NorixProbe {
namespace {

using Norix::Entity;
using Norix::EntityHolder;
using Norix::String;
using NorixTest::GraphNode;

// Both usage texts start with the verb's name and a space, which the verb table skips by a fixed
// offset. Renaming a verb means adapting that offset.
constexpr const char* kWriteUsage =
    "model-write binary|xml OUT GRAPH [--content-type T] [--version N (32-bit integer)] [--compression 0|1] "
    "[--no-controllers]";
constexpr const char* kReadUsage =
    "model-read binary|xml IN [--content-type T] [--version N (32-bit integer)] [--no-controllers]";
// Shared by both verbs, since reading finds the entity only under the name it was written with.
const Norix::Io::Path kRootStream(String(u"root"));

// The defaults hold for options that are not given. The two pointers refer to the command-line
// arguments and own nothing; graph stays null for model-read. An empty compression means the
// container's own setting is left as it is.
struct Options {
    bool xml = false;
    const char* file = nullptr;
    const char* graph = nullptr;
    std::string contentType = "application/x-norix-probe";
    int32_t version = 1;
    std::optional<int64_t> compression;
    bool controllers = true;
};

// Parses the arguments after the verb; nullopt after reporting the error.
std::optional<Options> parse(std::span<char* const> args, bool writing) {
    const char* usage = writing ? kWriteUsage : kReadUsage;
    const size_t positional = writing ? 3 : 2;
    // The positional arguments come first and are taken by index; everything from there on is
    // parsed as options. An option placed before them would be taken for FORM and refused.
    if (args.size() < positional) {
        usageError(usage);
        return std::nullopt;
    }
    Options options;
    const std::string form = args[0];
    if (form != "binary" && form != "xml") {
        optionError("argument FORM: malformed value '%s' (expected binary or xml)", args[0]);
        return std::nullopt;
    }
    options.xml = form == "xml";
    options.file = args[1];
    options.graph = writing ? args[2] : nullptr;
    for (size_t i = positional; i < args.size(); ++i) {
        const std::string option = args[i];
        // --compression counts only when writing, so model-read reports it as an unknown option.
        const bool takesValue = option == "--content-type" || option == "--version" ||
                                (writing && option == "--compression");
        if (option == "--no-controllers") {
            options.controllers = false;
            continue;
        }
        if (!takesValue) {
            optionError("unknown option '%s'", args[i]);
            return std::nullopt;
        }
        if (i + 1 == args.size()) {
            optionError("option '%s' needs a value", args[i]);
            return std::nullopt;
        }
        // Advances past the value, so the loop does not see it as an option; a value that itself
        // begins with "--" is therefore accepted.
        const char* value = args[++i];
        if (option == "--content-type") {
            options.contentType = value;
        } else if (option == "--version") {
            // The limits passed here make the narrowing to int32_t below lossless.
            const std::optional<int64_t> number = wholeNumber("--version", value, INT32_MIN, INT32_MAX);
            if (!number) return std::nullopt;
            options.version = int32_t(*number);
        } else {
            // Only --compression can get this far, because options without a value and unknown
            // ones were dealt with above.
            options.compression = wholeNumber("--compression", value, 0, 1);
            if (!options.compression) return std::nullopt;
        }
    }
    return options;
}

std::unique_ptr<Norix::ModelContainer> makeContainer(const Options& options) {
    const Norix::Io::Path path(fromUtf8(options.file));
    if (options.xml) {
        return std::make_unique<Norix::ModelXmlContainer>(path);
    }
    auto binary = std::make_unique<Norix::ModelBinaryContainer>(path);
    // Set only when the option was given. parse has limited the number to 0 or 1 before it is cast
    // to the enumeration.
    if (options.compression) {
        binary->setCompression(Norix::BinaryContainer::Compression(*options.compression));
    }
    return binary;
}

// Both verbs call this between creating the container and opening it. With --no-controllers no
// feature is added.
void addFeatures(Norix::ModelContainer& container, const Options& options) {
    if (options.controllers) {
        container.features.addFeature(Norix::makeSharedPtr<Norix::ModelContainerFeature::PropertyControllers>());
    }
}

String number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return String::fromAscii(text);
}

String nameOf(const EntityHolder<Entity>& entity) { return static_cast<const GraphNode&>(*entity).getName(); }

// Builds one line per node. A node with keys 0:1 and 10:2.5, a child "b", an empty child slot and
// no link gives "entity a keys=0:1,10:2.5 children=b,- link=-". A node without keys shows value=
// instead of keys=.
String describe(const GraphNode& node) {
    String line(u"entity ");
    line << node.getName();
    const std::vector<std::pair<int64_t, float>> keys = valueKeys(node);
    if (keys.empty()) {
        line << u" value=" << number(node.getValue());
    } else {
        line << u" keys=";
        for (size_t i = 0; i < keys.size(); ++i) {
            line << (i > 0 ? u"," : u"") << number(double(keys[i].first)) << u":" << number(keys[i].second);
        }
    }
    line << u" children=";
    const Norix::Stack<GraphNode::Holder> children = node.getChildren();
    for (int32_t i = 0; i < children.size(); ++i) {
        // Empty slots must be caught here, since nameOf dereferences its argument. The "-" keeps
        // the positions of the other children visible.
        line << (i > 0 ? u"," : u"") << (children[i] ? nameOf(children[i]) : String(u"-"));
    }
    if (children.isEmpty()) line << u"-";
    const GraphNode::Holder link = node.getLink();
    line << u" link=" << (link ? nameOf(link) : String(u"-"));
    return line;
}

// The library and the graph node class ready for one verb; the node's data
// type is registered so that stored type definitions resolve to it.
class ModelLibrary {
public:
    // The data type is registered last, after setUp, and the verbs create this object before they
    // open a container.
    ModelLibrary() {
        Norix::Lib::startup();
        GraphNode::setUp();
        Norix::DataObjects::TypeDatabase::registerForeignType(GraphNode::dataType);
    }
    ModelLibrary(const ModelLibrary&) = delete;
    ModelLibrary& operator=(const ModelLibrary&) = delete;
    ~ModelLibrary() { Norix::Lib::shutdown(); }
};

int refuse(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
}

int modelWriteVerb(std::span<char* const> args) {
    const std::optional<Options> options = parse(args, true);
    if (!options) return 2;
    // Created before the try block and thus destroyed last: graph, container and writer are gone
    // by shutdown, and the handlers can still use the library to format their messages.
    ModelLibrary library;
    try {
        ProbeGraph graph(options->graph);
        const std::unique_ptr<Norix::ModelContainer> container = makeContainer(*options);
        addFeatures(*container, *options);
        Norix::ModelWriter writer =
            container->openForWriting(Norix::Io::ContentType(fromUtf8(options->contentType.c_str())), options->version);
        writer.serializeToStream<Entity>(kRootStream, EntityHolder<const Entity>(graph.root()));
        // Part of the try block, so status 0 means that finishing the model worked as well as
        // storing the root.
        writer.finalize();
        return 0;
    } catch (const GraphFileError& error) {
        return refuse(error.message);
    } catch (const std::exception& e) {
        return refuse(Norix::exceptionToString(e).toStdString());
    }
}

int modelReadVerb(std::span<char* const> args) {
    const std::optional<Options> options = parse(args, false);
    if (!options) return 2;
    ModelLibrary library;
    // Declared outside the try block because the loop at the end needs it after a failure too. It
    // stays empty if the error comes before a root has been read, and then that loop does nothing.
    std::vector<EntityHolder<Entity>> reached;
    int status = 0;
    try {
        const std::unique_ptr<Norix::ModelContainer> container = makeContainer(*options);
        addFeatures(*container, *options);
        EntityHolder<Entity> root;
        Norix::ModelReader reader = container->openForReading(
            Norix::Io::ContentType(fromUtf8(options->contentType.c_str())), options->version, options->version);
        const String contentType = reader.getContentType().text();
        const int32_t version = reader.getVersion();
        reader.deserializeFromStream(kRootStream, root);
        reader.finalize();
        // Must precede the walk and the list below, both of which dereference the root.
        if (!root) throw Norix::Exception(u"The stream \"root\" holds no entity.");
        // Every line first: a failure prints nothing on standard output.
        std::vector<String> lines{String(u"model ") << contentType << u" " << number(version)};
        Norix::visitEntityGraphNodes(root, [&](const EntityHolder<Entity>& entity) {
            lines.push_back(describe(static_cast<const GraphNode&>(*entity)));
            return Norix::VisitEntityGraphAction::Continue;
        });
        // Collects every entity reachable through children and links exactly once. With a root "a"
        // that has children "b" and "c", and a link from "c" back to "a", the list becomes a, b,
        // c; the link adds nothing, as "a" is already in the set.
        std::unordered_set<const Entity*> seen{root.get()};
        reached.push_back(root);
        // The list grows while it is being walked, so it is indexed: push_back may move the
        // elements and would invalidate iterators. The node reference stays good, as it refers to
        // the entity and not to the list's element.
        for (size_t i = 0; i < reached.size(); ++i) {
            const GraphNode& node = static_cast<const GraphNode&>(*reached[i]);
            std::vector<EntityHolder<Entity>> next;
            for (const GraphNode::Holder& child : node.getChildren()) next.push_back(child);
            next.push_back(node.getLink());
            for (const EntityHolder<Entity>& entity : next) {
                // The null test comes first, which skips empty child slots and missing links;
                // insert then tells whether the entity is new.
                if (entity && seen.insert(entity.get()).second) reached.push_back(entity);
            }
        }
        lines.push_back(String(u"entities ") << number(double(reached.size())));
        for (const String& line : lines) printLine(line);
    } catch (const std::exception& e) {
        // Only the status is set, without returning, so that the loop below still runs.
        status = refuse(Norix::exceptionToString(e).toStdString());
    }
    // Cycles read from the file are broken so that every entity goes.
    for (const EntityHolder<Entity>& entity : reached) {
        // The list still holds every entity during this loop, so clearing one node's children
        // cannot destroy a node that is yet to be visited.
        static_cast<GraphNode&>(*entity).data().resetValue(GraphNode::types.childList);
    }
    return status;
}

} // namespace

// The offsets skip "model-write " (12 characters) and "model-read " (11), leaving just the
// arguments for the table's usage column.
const Verb kModelVerbs[] = {
    {"model-write", kWriteUsage + 12, modelWriteVerb},
    {"model-read", kReadUsage + 11, modelReadVerb},
    {nullptr, nullptr, nullptr},
};

} // namespace NorixProbe
