#pragma once
// The entity graphs of the probe's entity verbs, read from a text file, one
// item a line ("#" starts a comment):
//   node NAME [value=NUMBER]   a graph node (value 0 by default); the first is the root
//   ref FROM TO                appends TO to FROM's children (a strong reference)
//   weak FROM TO               sets FROM's link (a weak reference)
//   key NAME TIME VALUE        adds an animation key to NAME's value
// and, run in file order once the graph is built, edits under a linear undo
// manager tracking the root's graph:
//   set NAME NUMBER            writes NAME's value inside one undo action
//   undo, redo                 take the last action back, apply it again
// The nodes are NorixTest::GraphNode entities. The graph owns its nodes and
// breaks their strong references when it goes, so cycles are released too.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "NorixLib/testing/EntityGraph.h"

namespace NorixProbe {

/// Makes the node's value animated (when it is not) and sets its key at `time`.
void addValueKey(NorixTest::GraphNode& node, int64_t time, float value);
/// The keys of an animated value in ascending time; empty when not animated.
std::vector<std::pair<int64_t, float>> valueKeys(const NorixTest::GraphNode& node);

/// A line of the file that is not understood, or a file that cannot be read.
struct GraphFileError {
    std::string message;
};

class ProbeGraph {
public:
    /// Reads the file (GraphNode::setUp must have run); throws GraphFileError.
    explicit ProbeGraph(const char* file);
    ProbeGraph(const ProbeGraph&) = delete;
    ProbeGraph& operator=(const ProbeGraph&) = delete;
    ~ProbeGraph();

    const Norix::EntityHolder<NorixTest::GraphNode>& root() const { return m_nodes.front(); }
    const std::vector<Norix::EntityHolder<NorixTest::GraphNode>>& nodes() const { return m_nodes; }
    /// Also breaks the strong references of these entities when the graph goes
    /// (copies made from it).
    void adopt(const Norix::EntityHolder<Norix::Entity>& entity);

private:
    struct Edit {
        static constexpr size_t kNoNode = size_t(-1); ///< undo or redo
        size_t node;
        float value;
        bool undo;
        std::string where;
    };
    void readLine(const std::string& line, const std::string& where);
    void runEdits();
    const Norix::EntityHolder<NorixTest::GraphNode>& named(const std::string& name, const std::string& where) const;

    std::vector<Norix::EntityHolder<NorixTest::GraphNode>> m_nodes;
    std::vector<Norix::EntityHolder<Norix::Entity>> m_adopted;
    std::map<std::string, size_t> m_byName;
    std::vector<Edit> m_edits;
};

} // namespace NorixProbe
