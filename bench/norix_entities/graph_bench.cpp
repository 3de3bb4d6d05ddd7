// Entity graph walks: visitEntityGraphNodes over 100 000 entities (a tree of
// fan-out 4 plus one shared reference per entity) against an iterative DFS
// over the same graph as a std::vector adjacency list with a visited array.
// Compare the pair within one run (target: the walk within 20x). Outside
// the timed loop each checks that it reached every entity exactly once (the
// walk: the very entities of the graph) and fails the run otherwise.

#include <benchmark/benchmark.h>

#include <unordered_set>
#include <vector>

#include "NorixLib/common/Lib.h"
#include "NorixLib/model/entities/EntityGraphUtils.h"
#include "NorixLib/testing/EntityGraph.h"

using namespace Norix;
using NorixTest::GraphNode;

namespace {

constexpr int kEntities = 100000;

struct Graph {
    std::vector<EntityHolder<Entity>> entities;
    std::vector<std::vector<int32_t>> adjacency;

    Graph() {
        Lib::startup();
        GraphNode::setUp();
        adjacency.resize(kEntities);
        for (int i = 0; i < kEntities; ++i) {
            entities.emplace_back(GraphNode::make(u"n"));
        }
        for (int i = 1; i < kEntities; ++i) {
            const int parent = (i - 1) / 4;
            adjacency[parent].push_back(i);
            // A reference to an already reached entity: an edge the walks
            // must skip.
            adjacency[i].push_back(parent / 2);
        }
        for (int i = 0; i < kEntities; ++i) {
            for (int32_t to : adjacency[i]) {
                static_cast<GraphNode&>(*entities[i]).appendChild(entities[to]);
            }
        }
    }
    ~Graph() {
        // The back edges close cycles: clear them before the entities go.
        for (auto& entity : entities) {
            static_cast<GraphNode&>(*entity).data().resetValue(GraphNode::types.childList);
        }
        entities.clear();
        Lib::shutdown();
    }
};

Graph& graph() {
    static Graph g;
    return g;
}

bool g_failed = false;

void fail(benchmark::State& state, const char* what) {
    g_failed = true;
    state.SkipWithError(what);
}

void BM_VisitEntityGraphNodes(benchmark::State& state) {
    const EntityHolder<Entity> root = graph().entities[0];
    for (auto _ : state) {
        int64_t count = 0;
        visitEntityGraphNodes(root, [&](const EntityHolder<Entity>&) {
            ++count;
            return VisitEntityGraphAction::Continue;
        });
        benchmark::DoNotOptimize(count);
    }
    std::unordered_set<const Entity*> reached;
    int64_t visits = 0;
    visitEntityGraphNodes(root, [&](const EntityHolder<Entity>& entity) {
        ++visits;
        reached.insert(entity.get());
        return VisitEntityGraphAction::Continue;
    });
    bool same = visits == kEntities && reached.size() == size_t(kEntities);
    for (const EntityHolder<Entity>& entity : graph().entities) same = same && reached.count(entity.get()) == 1;
    if (!same) fail(state, "the walk did not reach every entity exactly once");
    state.SetItemsProcessed(state.iterations() * kEntities);
}

/// Visits from 0 in depth-first order; each node's mark counts its visits.
int64_t vectorDfs(const std::vector<std::vector<int32_t>>& adjacency, std::vector<char>& seen) {
    seen.assign(adjacency.size(), 0);
    std::vector<int32_t> stack{0};
    int64_t count = 0;
    while (!stack.empty()) {
        const int32_t at = stack.back();
        stack.pop_back();
        if (seen[at]) {
            continue;
        }
        seen[at] = 1;
        ++count;
        for (auto it = adjacency[at].rbegin(); it != adjacency[at].rend(); ++it) {
            if (!seen[*it]) {
                stack.push_back(*it);
            }
        }
    }
    return count;
}

void BM_VectorAdjacencyDfs(benchmark::State& state) {
    const auto& adjacency = graph().adjacency;
    std::vector<char> seen;
    int64_t count = 0;
    for (auto _ : state) {
        count = vectorDfs(adjacency, seen);
        benchmark::DoNotOptimize(count);
    }
    bool same = count == kEntities;
    for (char mark : seen) same = same && mark == 1;
    if (!same) fail(state, "the DFS did not reach every node exactly once");
    state.SetItemsProcessed(state.iterations() * kEntities);
}

BENCHMARK(BM_VisitEntityGraphNodes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorAdjacencyDfs)->Unit(benchmark::kMillisecond);

} // namespace

// A failed check fails the run.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return g_failed ? 1 : 0;
}
