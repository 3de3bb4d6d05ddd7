// Verbs of the entity model over graphs read from a graph file (see
// ProbeGraphFile.h): graph-walk (node and path walks, cycle detection and a
// duplicate of the root's graph).

#include <cstdio>
#include <string>
#include <unordered_set>

#include "NorixLib/common/Exception.h"
#include "NorixLib/common/Lib.h"
#include "NorixLib/model/entities/EntityGraphUtils.h"
#include "ProbeGraphFile.h"
#include "ProbeOutput.h"
#include "Verbs.h"

namespace NorixProbe {
namespace {

using Norix::Entity;
using Norix::EntityHolder;
using Norix::String;
using Norix::VisitEntityGraphAction;
using NorixTest::GraphNode;

// The library and the graph node class ready for one verb.
class EntityLibrary {
public:
    // The library is started before GraphNode::setUp runs, and the verb makes this object before
    // it reads the graph, so both are ready when the first node is created.
    EntityLibrary() {
        Norix::Lib::startup();
        GraphNode::setUp();
    }
    // A copy would run shutdown a second time when destroyed, so copying is ruled out.
    EntityLibrary(const EntityLibrary&) = delete;
    EntityLibrary& operator=(const EntityLibrary&) = delete;
    ~EntityLibrary() { Norix::Lib::shutdown(); }
};

// The cast is unchecked: the holder must be non-null and refer to a GraphNode.
String nameOf(const EntityHolder<Entity>& entity) {
    return static_cast<const GraphNode&>(*entity).getName();
}

int runGraphWalk(const char* file) {
    ProbeGraph graph(file);
    const EntityHolder<Entity> root(graph.root());
    Norix::visitEntityGraphNodes(root, [](const EntityHolder<Entity>& entity) {
        printLine(String(u"node ") << nameOf(entity));
        return VisitEntityGraphAction::Continue;
    });
    // An exception from the path walk becomes an "error" line instead of leaving the function, so
    // the cycle check and the copy count below still run. Paths printed before it stay in the
    // output.
    try {
        Norix::visitEntityGraphPaths(root, [](const Norix::EntityPath& path) {
            String line(u"path ");
            for (int32_t i = 0; i < path.size(); ++i) {
                line << (i > 0 ? u"/" : u"") << nameOf(path[i]);
            }
            printLine(line);
            return VisitEntityGraphAction::Continue;
        });
    } catch (const Norix::Exception& e) {
        printLine(String(u"error ") << Norix::exceptionToString(e));
    }
    // A cycle is reported by an exception; a normal return means there is none.
    try {
        Norix::detectEntityGraphCycles(root);
        printLine(String(u"cycle none"));
    } catch (const Norix::Exception& e) {
        printLine(String(u"cycle ") << Norix::exceptionToString(e));
    }
    // The addresses reachable from the root before duplication. An entity reached from the copy
    // counts as copied only if its address is not in this set, so a three-node graph duplicated in
    // full prints "copies 3", and a node shared by both graphs adds 0.
    std::unordered_set<const Entity*> source;
    const EntityHolder<Entity> roots[] = {root};
    for (const EntityHolder<Entity>& entity : Norix::getAllEntityReferences(roots)) {
        source.insert(entity.get());
    }
    const EntityHolder<Entity> copy = Norix::Detail::duplicateEntityGraphImpl(root);
    const EntityHolder<Entity> copies[] = {copy};
    int copied = 0;
    for (const EntityHolder<Entity>& entity : Norix::getAllEntityReferences(copies)) {
        graph.adopt(entity);
        copied += source.count(entity.get()) == 0 ? 1 : 0;
    }
    printLine(String(u"copies ") << String::fromUtf8(std::to_string(copied).c_str(), '?'));
    return 0;
}

int graphWalkVerb(std::span<char* const> args) {
    if (args.size() != 1) {
        return usageError("graph-walk GRAPH");
    }
    // Declared outside the try block, so the graph inside runGraphWalk is gone before shutdown,
    // and the handlers still convert their messages while the library is running.
    EntityLibrary library;
    try {
        return runGraphWalk(args[0]);
    } catch (const GraphFileError& error) {
        std::fprintf(stderr, "%s\n", error.message.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", Norix::exceptionToString(e).toStdString().c_str());
    }
    return 1;
}

} // namespace

const Verb kEntitiesVerbs[] = {
    {"graph-walk", "GRAPH", graphWalkVerb},
    {nullptr, nullptr, nullptr},
};

} // namespace NorixProbe
