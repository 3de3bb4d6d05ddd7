// Maps and evaluators: the evaluator built once under racing threads and kept
// after property changes, a build that reaches its own map refused with the
// map's name (on one thread, and on two threads that start a cycle from both
// ends), and the per-point cache's seven entries.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "LibraryEnvironment.h"
#include "NorixLib/common/Exception.h"
#include "Tintwork/IMap.h"
#include "Tintwork/NullShadeContext.h"

namespace {

using namespace Norix;

const NullShadeContext g_nullContext;

class ConstantEvaluator : public IMapEvaluator {
public:
    explicit ConstantEvaluator(float value) : m_value(value) {}
    RgbAlpha evalColor(const IShadeContext&, MapCache*) const override { return {m_value, m_value, m_value, 1.0f}; }
    MonoAlpha evalMono(const IShadeContext&, MapCache*) const override { return {m_value, 1.0f}; }

private:
    float m_value;
};

/// A map without data whose build counts itself, sleeps a little (so that
/// racing callers meet inside it) and evaluates its inputs first.
class CountingMap : public IMap {
public:
    static EntityHolder<CountingMap> make() { return Entity::create<CountingMap>(Entity::DataFactory()); }
    StringView getClassName() const override { return u"Test.CountingMap"; }
    EntityHolder<Entity> makeNewInstance() const override { return EntityHolder<Entity>(make()); }

    std::atomic<int> builds{0};
    std::atomic<float> value{1.0f};
    std::vector<EntityHolder<CountingMap>> inputs;

private:
    OptimizedResult getEvaluatorImpl() const override {
        const_cast<std::atomic<int>&>(builds).fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (const EntityHolder<CountingMap>& input : inputs) {
            input->getEvaluator();
        }
        return OptimizedResult{makeSharedPtr<ConstantEvaluator>(value.load()), {}};
    }
};

TEST(TintworkMapEvaluator, BuiltOnceUnderRacingThreadsAndKeptAfterChanges) {
    const EntityHolder<CountingMap> map = CountingMap::make();
    constexpr int kThreads = 8;
    std::vector<SharedPtr<const IMapEvaluator>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] { seen[i] = map->getEvaluator().evaluator; });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(map->builds.load(), 1);
    for (const SharedPtr<const IMapEvaluator>& evaluator : seen) {
        EXPECT_EQ(evaluator.get(), seen[0].get());
    }
    map->value = 5.0f;
    const IMap::OptimizedResult later = map->getEvaluator();
    EXPECT_EQ(later.evaluator.get(), seen[0].get());
    EXPECT_EQ(later.evaluator->evalMono(g_nullContext, nullptr).value, 1.0f);
    EXPECT_EQ(map->builds.load(), 1);
}

TEST(TintworkMapEvaluator, ACycleIsRefusedWithTheMapsName) {
    const EntityHolder<CountingMap> a = CountingMap::make();
    const EntityHolder<CountingMap> b = CountingMap::make();
    a->inputs.push_back(b);
    b->inputs.push_back(a);
    try {
        a->getEvaluator();
        FAIL() << "a cycle was built";
    } catch (const Exception& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("Test.CountingMap #" + std::to_string(a->getInstanceNumber())), std::string::npos)
            << message;
        EXPECT_NE(message.find("input of itself"), std::string::npos) << message;
    }
    // Nothing was kept: once the cycle is broken, both build.
    b->inputs.clear();
    EXPECT_TRUE(a->getEvaluator().evaluator);
    EXPECT_EQ(b->builds.load(), 2);
    a->inputs.clear();
    b->inputs.clear();
}

// Two threads that start a cyclic graph from opposite ends meet inside the
// builds (each holds its own map and asks for the other): neither waits for
// the other for ever, and both are refused.
TEST(TintworkMapEvaluator, ACycleBuiltFromBothEndsIsRefusedOnEveryThread) {
    const EntityHolder<CountingMap> a = CountingMap::make();
    const EntityHolder<CountingMap> b = CountingMap::make();
    a->inputs.push_back(b);
    b->inputs.push_back(a);
    std::atomic<int> refused{0};
    std::atomic<int> finished{0};
    const auto build = [&](const EntityHolder<CountingMap>& map) {
        try {
            map->getEvaluator();
        } catch (const Exception& error) {
            if (std::string(error.what()).find("input of itself") != std::string::npos) {
                refused.fetch_add(1);
            }
        }
        finished.fetch_add(1);
    };
    std::thread first(build, a);
    std::thread second(build, b);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (finished.load() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (finished.load() < 2) {
        // The two builds wait for each other; nothing can end them.
        std::fprintf(stderr, "the builds of a cycle started from both ends deadlocked\n");
        std::fflush(stderr);
        std::_Exit(1);
    }
    first.join();
    second.join();
    EXPECT_EQ(refused.load(), 2);
    a->inputs.clear();
    b->inputs.clear();
    EXPECT_TRUE(a->getEvaluator().evaluator);
}

/// Counts its computations and memoises colour, mono, bump and slope moments.
class MemoEvaluator : public IMapEvaluator {
public:
    mutable int computed = 0;
    RgbAlpha evalColor(const IShadeContext&, MapCache* cache) const override {
        return memoiseMapResult<RgbAlpha>(cache, this, MapResultKind::Color, [&] {
            ++computed;
            return RgbAlpha{1, 2, 3, 4};
        });
    }
    MonoAlpha evalMono(const IShadeContext&, MapCache* cache) const override {
        return memoiseMapResult<MonoAlpha>(cache, this, MapResultKind::Mono, [&] {
            ++computed;
            return MonoAlpha{5, 6};
        });
    }
    NormalFilteringData evalSlopeMoments(const IShadeContext&, MapCache* cache) const override {
        return memoiseMapResult<NormalFilteringData>(cache, this, MapResultKind::SlopeMoments, [&] {
            ++computed;
            return NormalFilteringData{Float4(1, 2, 3, 4), Float4(5, 6, 7, 8)};
        });
    }
};

TEST(TintworkMapEvaluator, TheCacheHoldsSevenEntries) {
    const IShadeContext& context = g_nullContext;
    MemoEvaluator evaluators[4];
    MapCache cache{};
    // Colour and mono of one evaluator are two entries (tags differ by one).
    EXPECT_EQ(evaluators[0].evalColor(context, &cache), (RgbAlpha{1, 2, 3, 4}));
    EXPECT_EQ(evaluators[0].evalMono(context, &cache), (MonoAlpha{5, 6}));
    EXPECT_EQ(cache.count, 2);
    EXPECT_EQ(cache.tags[1], cache.tags[0] + 1);
    EXPECT_EQ(evaluators[0].evalColor(context, &cache), (RgbAlpha{1, 2, 3, 4}));
    EXPECT_EQ(evaluators[0].computed, 2);
    // Fill to seven; the eighth is computed and returned, not stored.
    for (int i = 1; i < 4; ++i) {
        evaluators[i].evalColor(context, &cache);
        if (i < 3) {
            evaluators[i].evalMono(context, &cache);
        }
    }
    EXPECT_EQ(cache.count, 7);
    const NormalFilteringData moments = evaluators[3].evalSlopeMoments(context, &cache);
    EXPECT_EQ(moments.moments[3], 8.0f);
    EXPECT_EQ(cache.count, 7);
    evaluators[3].evalSlopeMoments(context, &cache);
    EXPECT_EQ(evaluators[3].computed, 3);
    // No cache: every call computes.
    MemoEvaluator plain;
    plain.evalMono(context, nullptr);
    plain.evalMono(context, nullptr);
    EXPECT_EQ(plain.computed, 2);
    // Results an evaluator does not answer are zero.
    const Dir bump = plain.evalBump(context, &cache);
    EXPECT_EQ(bump[0] + bump[1] + bump[2], 0.0f);
    const NormalFilteringData none = ConstantEvaluator(1).evalSlopeMoments(context, &cache);
    EXPECT_EQ(none.slopes[0] + none.moments[3], 0.0f);
}

TEST(TintworkMapEvaluator, ACacheCountBeyondItsEntriesIsNotReadPast) {
    MemoEvaluator evaluator;
    MapCache cache{};
    cache.count = 1000; // a host's damaged count
    EXPECT_EQ(evaluator.evalColor(g_nullContext, &cache), (RgbAlpha{1, 2, 3, 4}));
    EXPECT_EQ(cache.count, 1000);
    EXPECT_EQ(evaluator.computed, 1);
}

} // namespace
