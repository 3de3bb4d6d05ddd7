// The evaluation-network verb: evalnet SCRIPT runs a script of nodes and
// value views with an observer installed that prints every event of the
// network and forwards it to the library's debugger. Script lines ("#"
// starts a comment):
//   node NAME [value=NUMBER]    a graph node entity (NorixTest::GraphNode), value 0 unless given
//   view NAME reads ITEM...     a view whose update reads NODE.PROPERTY or
//                               synchronizes the (earlier) view ITEM
//   sync VIEW | invalidate VIEW
//   set NODE NUMBER             writes the node's value
//   stats                       the debugger's counts on one line
//   snapshot                    the debugger's token graph, depth-first
// Events: acquire LABEL ID Evaluation|DataAccess, release LABEL REASON,
// depend DEPENDENT DEPENDENCY, push LABEL, pop LABEL. Labels come from the
// verb's own tables (a hook reads no data): a view's name, or NODE.PATH.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/common/Lib.h"
#include "NorixLib/model/dataObjects/types/PropertyPath.h"
#include "NorixLib/model/dataObjects/values/EvaluationNetworkDebugger.h"
#include "NorixLib/model/dataObjects/values/Evaluator.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "NorixLib/testing/EntityGraph.h"
#include "ProbeOutput.h"
#include "Verbs.h"

namespace NorixProbe {
namespace {

using namespace Norix::DataObjects;
using Norix::EvaluationNetwork;
using Norix::EvaluationNetworkDebugger;
using Norix::SharedPtr;
using Norix::String;

// Thrown for a script that cannot be opened or has a bad line. It does not derive from
// std::exception, so evalnetVerb needs a separate handler for it, which prints the message
// unchanged.
struct Refusal {
    std::string message;
};

// What the printed lines call tokens and value objects.
struct Labels {
    // Filled from two sides: the view statement enters a view's token under the view's name, and
    // of() adds value tokens when it first meets them.
    std::map<const EvaluationNetwork::Token*, std::string> tokens;
    std::map<const void*, std::string> nodes; // data object -> node name

    // Looks the token up by address first, which is how a view gets its script name. Otherwise the
    // label is built from the traced object and path: for a node "a" and a path "value" it is
    // "a.value", with an empty path just "a", and for an object that no node statement entered the
    // node part is "?".
    std::string of(const EvaluationNetwork::Token& token) {
        const auto found = tokens.find(&token);
        if (found != tokens.end()) {
            return found->second;
        }
        // A value token: its node's name and the path it stands for (the
        // trace names the path from the type; no value is read).
        const auto node = nodes.find(token.trace.getObject());
        std::string label = node != nodes.end() ? node->second : "?";
        const String path = token.trace.getName();
        if (!path.isEmpty()) {
            label += "." + path.toStdString();
        }
        return tokens.emplace(&token, label).first->second;
    }
};

const char* acquireName(EvaluationNetwork::TokenAcquireReason reason) {
    return reason == EvaluationNetwork::TokenAcquireReason::Evaluation ? "Evaluation" : "DataAccess";
}

// The switch has no default, so a compiler can warn when an enumerator is not handled; the return
// after it covers values outside the enumeration.
const char* releaseName(EvaluationNetwork::TokenReleaseReason reason) {
    switch (reason) {
    case EvaluationNetwork::TokenReleaseReason::Destroyed: return "Destroyed";
    case EvaluationNetwork::TokenReleaseReason::EvaluationFailed: return "EvaluationFailed";
    case EvaluationNetwork::TokenReleaseReason::Invalidated: return "Invalidated";
    case EvaluationNetwork::TokenReleaseReason::DependencyReleased: return "DependencyReleased";
    }
    return "?";
}

// Prints each event, then hands it to the debugger.
class EventPrinter final : public EvaluationNetwork::IHooks {
public:
    // Both references point into the Script that installs the printer, so the printer must not
    // receive events once that Script is gone. The Script destructor sees to this by putting the
    // previous hooks back first.
    EventPrinter(Labels& labels, EvaluationNetworkDebugger& debugger) : m_labels(labels), m_debugger(debugger) {}

    // Printing comes before forwarding here and in the other four hooks, so the line for an event
    // is out before the debugger handles it.
    void onTokenAcquired(Token& token, EvaluationNetwork::TokenAcquireReason reason) override {
        std::printf("acquire %s %llu %s\n", m_labels.of(token).c_str(), (unsigned long long)token.id.load(),
                    acquireName(reason));
        m_debugger.onTokenAcquired(token, reason);
    }
    void onTokenReleased(Token& token, EvaluationNetwork::TokenReleaseReason reason) override {
        std::printf("release %s %s\n", m_labels.of(token).c_str(), releaseName(reason));
        m_debugger.onTokenReleased(token, reason);
    }
    void onDependencyAdded(const Token& dependent, Token& dependency) override {
        std::printf("depend %s %s\n", m_labels.of(dependent).c_str(), m_labels.of(dependency).c_str());
        m_debugger.onDependencyAdded(dependent, dependency);
    }
    void onTokenPushed(const Token& token) override {
        std::printf("push %s\n", m_labels.of(token).c_str());
        m_debugger.onTokenPushed(token);
    }
    void onTokenPopped(const Token& token) override {
        std::printf("pop %s\n", m_labels.of(token).c_str());
        m_debugger.onTokenPopped(token);
    }

private:
    Labels& m_labels;
    EvaluationNetworkDebugger& m_debugger;
};

// One read of a view's update: a property of a node's data object, or another view.
struct View;
// One of two forms: if view is set, that view is synchronized and the other fields are unused;
// otherwise data must be non-null and path names the property. Neither pointer owns its target;
// the node and view maps in Script keep the targets alive.
struct Read {
    ValueObject* data = nullptr;
    PropertyPath path;
    View* view = nullptr;
};

// The evaluator's callback and its trace data both hold this object's address, so a View must stay
// where it was built. Script keeps each one behind a unique_ptr for that reason.
struct View : Norix::Polymorphic {
    explicit View(std::vector<Read> what)
        : reads(std::move(what)),
          evaluator([this] { update(); }, EvaluationNetwork::TraceData(Norix::TypeIndex::of<void>(), "view", this)) {}
    // Makes the reads in the order of the script line. The values are thrown away, since the read
    // itself is what causes the network events.
    void update() {
        for (const Read& read : reads) {
            if (read.view != nullptr) {
                read.view->evaluator.synchronize();
            } else {
                (void)read.data->getValue(read.path);
            }
        }
    }
    // Declared before the evaluator, so the list is built before the evaluator and destroyed after
    // it; update() can count on it for as long as the evaluator exists.
    std::vector<Read> reads;
    Norix::Evaluator<void> evaluator;
};

// "%g" keeps at most six significant digits and drops trailing zeros, so a count of 3 prints as
// "3" and a ratio of 1.5 as "1.5".
std::string number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The whole text must be a number: for "12x" strtod stops at the "x" and the text is refused. The
// empty text needs its own test, because there strtod stops at the terminator at once and *end
// alone would let it pass as 0.
double parsedNumber(const std::string& text, const std::string& where) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0') {
        throw Refusal{where + "malformed number \"" + text + "\"."};
    }
    return value;
}

class Script {
public:
    Script() {
        // The debugger must exist before the printer, which takes a reference to it.
        m_debugger = Norix::makeSharedPtr<EvaluationNetworkDebugger>();
        m_previous = EvaluationNetwork::installHooks(Norix::makeSharedPtr<EventPrinter>(m_labels, *m_debugger));
    }
    // The installed printer refers to members of this very object, and a copy would also put the
    // previous hooks back a second time.
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;
    ~Script() {
        // The hooks are swapped before the views go, so tearing down the views' evaluators prints
        // no release lines and no event reaches a label table that is about to be destroyed.
        EvaluationNetwork::installHooks(std::move(m_previous));
        m_views.clear();
    }

    void run(const char* file) {
        std::ifstream in(file);
        if (!in) {
            throw Refusal{std::string("Cannot open the script file \"") + file + "\"."};
        }
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            // The prefix of each refusal, such as "net.txt:3: ". Blank and comment lines are
            // counted too, so the number matches the line in the file.
            const std::string where = std::string(file) + ":" + std::to_string(number) + ": ";
            // Without a "#", find returns npos and substr keeps the whole line. A line with only a
            // comment yields no words and is skipped below.
            std::istringstream words(line.substr(0, line.find('#')));
            std::vector<std::string> items;
            for (std::string word; words >> word;) {
                items.push_back(word);
            }
            if (!items.empty()) {
                runLine(items, where);
            }
        }
    }

private:
    // Each branch tests the verb together with the word count, so a known verb with the wrong
    // number of words, such as "set a", ends in the last refusal like an unknown verb does.
    void runLine(const std::vector<std::string>& items, const std::string& where) {
        const std::string& verb = items[0];
        if (verb == "node" && (items.size() == 2 || items.size() == 3)) {
            double value = 0;
            if (items.size() == 3) {
                // rfind with position 0 matches only at the start of the word. The prefix is six
                // characters long, so "value=2.5" leaves "2.5", and a bare "value=" leaves an
                // empty text that parsedNumber refuses.
                if (items[2].rfind("value=", 0) != 0) {
                    throw Refusal{where + "unknown node option \"" + items[2] + "\"."};
                }
                value = parsedNumber(items[2].substr(6), where);
            }
            // Nodes and views share one set of names. The check is needed because emplace keeps an
            // existing entry and drops the new one without a word.
            refuseTaken(items[1], where);
            const Norix::EntityHolder<NorixTest::GraphNode> node =
                NorixTest::GraphNode::make(fromUtf8(items[1].c_str()), float(value));
            m_nodes.emplace(items[1], node);
            // The key is the address of the node's data object, which Labels::of compares with the
            // object in a token's trace.
            m_labels.nodes[&node->data()] = items[1];
        } else if (verb == "view" && items.size() >= 3 && items[2] == "reads") {
            refuseTaken(items[1], where);
            std::vector<Read> reads;
            for (size_t i = 3; i < items.size(); ++i) {
                // The new view is not in the map until its reads are resolved, so a view can read
                // only views from earlier lines, never itself.
                reads.push_back(readOf(items[i], where));
            }
            auto view = std::make_unique<View>(std::move(reads));
            // The label is entered before the move, which leaves the local pointer null. Moving
            // the pointer does not move the View, so the token's address stays valid as a key.
            m_labels.tokens[&view->evaluator.getToken()] = items[1];
            m_views.emplace(items[1], std::move(view));
        } else if ((verb == "sync" || verb == "invalidate") && items.size() == 2) {
            View& view = viewOf(items[1], where);
            verb == "sync" ? view.evaluator.synchronize() : view.evaluator.invalidate();
        } else if (verb == "set" && items.size() == 3) {
            nodeOf(items[1], where).setValue(float(parsedNumber(items[2], where)));
        } else if (verb == "stats" && items.size() == 1) {
            printStats();
        } else if (verb == "snapshot" && items.size() == 1) {
            const Norix::EvaluationNetworkSnapshot snapshot = m_debugger->takeSnapshot();
            // Shared by all roots, but empty again after each one, because printNode takes out
            // what it put in.
            std::set<const Node*> path;
            for (const SharedPtr<Node>& root : snapshot.roots) {
                printNode(*root, 0, path);
            }
        } else {
            throw Refusal{where + "expected node, view, sync, set, invalidate, stats or snapshot."};
        }
    }

    // An item without a dot names a view. Otherwise the first dot splits it, so "a.b.c" is the
    // path "b.c" on node "a". The path is resolved against the type of that node's data here, so a
    // bad one is refused at the view line and not at a later sync.
    Read readOf(const std::string& item, const std::string& where) {
        const size_t dot = item.find('.');
        if (dot == std::string::npos) {
            return Read{nullptr, {}, &viewOf(item, where)};
        }
        ValueObject& data = nodeOf(item.substr(0, dot), where).data();
        auto path = PropertyPath::fromString(*data.getType(), fromUtf8(item.substr(dot + 1).c_str()));
        if (!path) {
            throw Refusal{where + path.error().toStdString()};
        }
        return Read{&data, std::move(path).value(), nullptr};
    }

    NorixTest::GraphNode& nodeOf(const std::string& name, const std::string& where) {
        const auto found = m_nodes.find(name);
        if (found == m_nodes.end()) {
            throw Refusal{where + "unknown node \"" + name + "\"."};
        }
        return *found->second;
    }

    void refuseTaken(const std::string& name, const std::string& where) const {
        if (m_nodes.count(name) != 0 || m_views.count(name) != 0) {
            throw Refusal{where + "the name \"" + name + "\" is taken."};
        }
    }

    View& viewOf(const std::string& name, const std::string& where) {
        const auto found = m_views.find(name);
        if (found == m_views.end()) {
            throw Refusal{where + "unknown view \"" + name + "\"."};
        }
        return *found->second;
    }

    void printStats() const {
        const Norix::EvaluationNetworkStats s = m_debugger->getStats();
        std::string line = "stats";
        const std::pair<const char*, double> counts[] = {
            {"acquiredTotal", double(s.acquiredTotal)},
            {"liveTokens", double(s.liveTokens)},
            {"liveEvaluationTokens", double(s.liveEvaluationTokens)},
            {"liveDataAccessTokens", double(s.liveDataAccessTokens)},
            {"evaluations", double(s.evaluations)},
            {"dependencies", double(s.dependencies)},
            {"freshDependencies", double(s.freshDependencies)},
        };
        for (const auto& [name, value] : counts) {
            line += std::string(" ") + name + "=" + number(value);
        }
        // This ratio may have no value, in which case a "-" is printed so that the field is still
        // present.
        line += " dependenciesPerEvaluation=" +
                (s.dependenciesPerEvaluation ? number(*s.dependenciesPerEvaluation) : std::string("-"));
        std::printf("%s\n", line.c_str());
    }

    using Node = Norix::EvaluationNetworkSnapshot::Node;
    // A node already on the path is printed and not entered again.
    void printNode(const Node& node, int depth, std::set<const Node*>& path) {
        // The snapshot's token pointer serves only as a lookup key and is not dereferenced; a
        // token not in the table gets the label stored in the snapshot.
        const auto label = m_labels.tokens.find(node.token);
        std::printf("%s%s\n", std::string(size_t(depth) * 2, ' ').c_str(),
                    label != m_labels.tokens.end() ? label->second.c_str() : node.label.toStdString().c_str());
        // The early return leaves the set alone, since the entry belongs to the call further up
        // that is still printing this node.
        if (!path.insert(&node).second) {
            return;
        }
        for (const SharedPtr<Node>& dependency : node.dependencies) {
            printNode(*dependency, depth + 1, path);
        }
        // Taking the node out on the way back limits the check to cycles. If A depends on B and C,
        // and both depend on D, D is printed under each of them, indented by four spaces both
        // times.
        path.erase(&node);
    }

    Labels m_labels;
    std::map<std::string, Norix::EntityHolder<NorixTest::GraphNode>> m_nodes;
    std::map<std::string, std::unique_ptr<View>> m_views;
    SharedPtr<EvaluationNetworkDebugger> m_debugger;
    SharedPtr<EvaluationNetwork::IHooks> m_previous;
};

int evalnetVerb(std::span<char* const> args) {
    if (args.size() != 1) {
        return usageError("evalnet SCRIPT");
    }
    Norix::Lib::startup();
    NorixTest::GraphNode::setUp();
    int status = 0;
    try {
        // The Script lives inside the try block, so its views and nodes are destroyed and the
        // previous hooks are back before Lib::shutdown below, on failure as well.
        Script script;
        script.run(args[0]);
    } catch (const Refusal& refusal) {
        // Standard output may be buffered; flushing it first puts the events that led up to the
        // error before the message when both streams go to the same place.
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", refusal.message.c_str());
        status = 1;
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", Norix::exceptionToString(e).toStdString().c_str());
        status = 1;
    }
    Norix::Lib::shutdown();
    return status;
}

} // namespace

const Verb kEvalnetVerbs[] = {
    {"evalnet", "SCRIPT", evalnetVerb},
    {nullptr, nullptr, nullptr},
};

} // namespace NorixProbe
