/*
 * Builds an entity graph from a text file and then replays the edits listed in it. Node, reference
 * and key lines take effect as they are read, while set, undo and redo are only recorded and run
 * after the last line. A key line therefore acts before a set line that stands above it. Names map
 * to indices in the node list, and a name must be defined on an earlier line than its first use.
 * Errors in a line are thrown with the file and line number in front.
 */
#include "ProbeGraphFile.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "NorixLib/model/controllers/AnimationContext.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/testing/LinearUndoManager.h"
#include "ProbeOutput.h"

namespace NorixProbe {

using Norix::Entity;
using Norix::EntityHolder;
using NorixTest::GraphNode;

ProbeGraph::ProbeGraph(const char* file) {
    std::ifstream in(file);
    if (!in) {
        throw GraphFileError{std::string("Cannot open the graph file \"") + file + "\"."};
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        readLine(line, std::string(file) + ":" + std::to_string(number) + ": ");
    }
    // A file with nothing but comments gets this far. It has to stop here, since root() takes the
    // first node and the edits track the graph from it.
    if (m_nodes.empty()) {
        throw GraphFileError{std::string(file) + ": the graph has no node."};
    }
    runEdits();
}

// Tracking starts on the finished graph, so an undo can take back set lines but not the
// construction.
void ProbeGraph::runEdits() {
    if (m_edits.empty()) return;
    const Norix::SharedPtr<NorixTest::LinearUndoManager> manager = NorixTest::LinearUndoManager::make();
    manager->trackEntityGraph(EntityHolder<Entity>(root()));
    for (const Edit& edit : m_edits) {
        if (edit.node != Edit::kNoNode) {
            // The write has to lie between creating the action and committing it, so that one set
            // line is one undo step.
            Norix::Detail::ActionHolder action = manager->createAction(Norix::String(u"set"));
            m_nodes[edit.node]->setValue(edit.value);
            action.commit();
        } else if (!(edit.undo ? manager->undo() : manager->redo())) {
            throw GraphFileError{edit.where + (edit.undo ? "nothing to undo." : "nothing to redo.")};
        }
    }
}

// Two nodes that are children of each other would keep each other alive after the lists are gone.
// Resetting the data of each node drops those references. The lists still hold every entity
// meanwhile, so none disappears during the loops. Adopted entities of another class than GraphNode
// are skipped.
ProbeGraph::~ProbeGraph() {
    const auto release = [](Entity& entity) {
        if (auto* node = dynamic_cast<GraphNode*>(&entity)) {
            node->data().resetValue();
        }
    };
    for (const auto& node : m_nodes) {
        release(*node);
    }
    for (const auto& entity : m_adopted) {
        release(*entity);
    }
}

void ProbeGraph::adopt(const EntityHolder<Entity>& entity) {
    // Empty holders are left out because the destructor dereferences each adopted entry.
    if (entity) {
        m_adopted.push_back(entity);
    }
}

void addValueKey(GraphNode& node, int64_t time, float value) {
    // The value must be animated before the load, which then writes the key selected by the time
    // context.
    node.getData()->makeAnimated(GraphNode::types.value, time);
    const Norix::DataObjects::ControllerContext at = Norix::makeTimeContext(time);
    node.data().loadValue({GraphNode::types.flt32.get(), &value}, GraphNode::types.value, &at);
}

std::vector<std::pair<int64_t, float>> valueKeys(const GraphNode& node) {
    std::vector<std::pair<int64_t, float>> keys;
    for (const int64_t time : node.getData()->getAnimationKeyTimes(GraphNode::types.value)) {
        const Norix::DataObjects::ControllerContext at = Norix::makeTimeContext(time);
        float value = 0;
        // storeValue copies out of the node and loadValue copies into it. Reading exactly at a
        // key's time gives the value of that key.
        node.data().storeValue({GraphNode::types.flt32.get(), &value}, GraphNode::types.value, &at);
        keys.emplace_back(time, value);
    }
    return keys;
}

// The reference points into the node vector, so it must not be kept across the reading of another
// node line, which may move the elements.
const EntityHolder<GraphNode>& ProbeGraph::named(const std::string& name, const std::string& where) const {
    const auto found = m_byName.find(name);
    if (found == m_byName.end()) {
        throw GraphFileError{where + "unknown node \"" + name + "\"."};
    }
    return m_nodes[found->second];
}

// Each form is matched by its first word and its word count together, so "ref a" with one name
// missing falls through to the error at the end.
void ProbeGraph::readLine(const std::string& text, const std::string& where) {
    const std::string line = text.substr(0, text.find('#'));
    std::istringstream words(line);
    std::vector<std::string> items;
    for (std::string word; words >> word;) {
        items.push_back(word);
    }
    if (items.empty()) {
        return;
    }
    if (items[0] == "node" && (items.size() == 2 || items.size() == 3)) {
        float value = 0;
        if (items.size() == 3) {
            const std::string& option = items[2];
            char* end = nullptr;
            errno = 0;
            // Without the "value=" prefix the end pointer stays null, and with nothing after it
            // the pointer does not advance; both are refused. "value=2x" stops at the x. errno
            // must be cleared first because strtod sets it on overflow but does not reset it, and
            // the finite check catches "inf" and "nan", which strtod accepts.
            const double number = option.compare(0, 6, "value=") == 0 ? std::strtod(option.c_str() + 6, &end) : 0;
            if (end == nullptr || end == option.c_str() + 6 || *end != '\0' || errno != 0 || !std::isfinite(number)) {
                throw GraphFileError{where + "expected \"value=NUMBER\", not \"" + option + "\"."};
            }
            value = float(number);
        }
        // The size before the push is the index of the new node, so the first gets 0. emplace
        // leaves an existing entry alone and reports false, which reveals a duplicate name.
        if (!m_byName.emplace(items[1], m_nodes.size()).second) {
            throw GraphFileError{where + "the node \"" + items[1] + "\" is defined twice."};
        }
        m_nodes.push_back(GraphNode::make(fromUtf8(items[1].c_str()), value));
        return;
    }
    if ((items[0] == "ref" || items[0] == "weak") && items.size() == 3) {
        const EntityHolder<GraphNode>& from = named(items[1], where);
        const EntityHolder<Entity> to(named(items[2], where));
        items[0] == "ref" ? from->appendChild(to) : from->setLink(to);
        return;
    }
    if (items[0] == "set" && items.size() == 3) {
        char* end = nullptr;
        errno = 0;
        const double number = std::strtod(items[2].c_str(), &end);
        if (end == items[2].c_str() || *end != '\0' || errno != 0 || !std::isfinite(number)) {
            throw GraphFileError{where + "expected a NUMBER, not \"" + items[2] + "\"."};
        }
        // Called only for its check: an unknown name throws here with the line's position, so the
        // lookup below cannot fail. The edit keeps an index because the vector may still grow.
        named(items[1], where);
        m_edits.push_back(Edit{m_byName.at(items[1]), float(number), false, where});
        return;
    }
    if ((items[0] == "undo" || items[0] == "redo") && items.size() == 1) {
        m_edits.push_back(Edit{Edit::kNoNode, 0, items[0] == "undo", where});
        return;
    }
    if (items[0] == "key" && items.size() == 4) {
        const EntityHolder<GraphNode>& node = named(items[1], where);
        char* end = nullptr;
        errno = 0;
        // Only whole decimal numbers pass: "1.5" stops at the dot, and a number too large for the
        // type sets errno.
        const long long time = std::strtoll(items[2].c_str(), &end, 10);
        if (end == items[2].c_str() || *end != '\0' || errno != 0) {
            throw GraphFileError{where + "expected a whole TIME, not \"" + items[2] + "\"."};
        }
        errno = 0;
        const double number = std::strtod(items[3].c_str(), &end);
        if (end == items[3].c_str() || *end != '\0' || errno != 0 || !std::isfinite(number)) {
            throw GraphFileError{where + "expected a VALUE number, not \"" + items[3] + "\"."};
        }
        addValueKey(*node, time, float(number));
        return;
    }
    throw GraphFileError{where + "expected \"node NAME [value=NUMBER]\", \"ref FROM TO\" or \"weak FROM TO\"."};
}

} // namespace NorixProbe
