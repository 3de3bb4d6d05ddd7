// The texture cache: one record and one decode per source and colour space,
// callbacks once each in order, time stamps, suspend and resume, dead
// requests, empty sources, failures on the loader thread, and its name.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "Tintwork/TextureMap/ImageTextureCache.h"
#include "support/TextureTestSupport.h"

namespace {

namespace Cache = Norix::ImageTextureCache;
using Norix::ColorSpaceId;
using Norix::ImageTexture;
using Norix::SharedPtr;
using Norix::String;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TextureTest::LibraryInFolder);

ColorSpaceId raw() { return ColorSpaceId(String(u"raw")); }

/// A file source that counts its decodes, with a stamp the test sets and an
/// identity of its own; `failing` makes opening throw a non-library error.
class CountingSource final : public Norix::TextureSource {
public:
    CountingSource(std::filesystem::path path, uint64_t id) : m_file(TextureTest::toPath(path)), m_id(id) {}
    Norix::Io::FileId getCacheKey() const override { return Norix::Io::FileId::createSystemId(99, m_id); }
    Norix::Optional<Norix::Io::TimeStamp> getTimeStamp() const override {
        return Norix::Io::TimeStamp{stamp.load()};
    }
    Norix::Optional<int64_t> getSize() const override { return m_file.getSize(); }
    String getDescription() const override { return m_file.getDescription(); }
    Norix::Optional<Norix::Io::ContentType> getContentType() const override { return m_file.getContentType(); }
    std::unique_ptr<Norix::Io::SeekableBinaryInputStream> openForReading() const override {
        opened.fetch_add(1);
        if (failing) {
            throw std::runtime_error("source gone");
        }
        return m_file.openForReading();
    }

    mutable std::atomic<int> opened{0};
    std::atomic<uint64_t> stamp{1};
    bool failing = false;

private:
    Norix::FileTextureSource m_file;
    uint64_t m_id;
};

class TextureCache : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = TextureTest::makeTemporaryFolder("tintwork_cache");
        TextureTest::writeFile(m_folder / "a.tga", TextureTest::rampTga(4, 4));
    }
    void TearDown() override {
        Cache::resume();
        std::filesystem::remove_all(m_folder);
    }
    SharedPtr<CountingSource> source(uint64_t id) {
        return Norix::makeSharedPtr<CountingSource>(m_folder / "a.tga", id);
    }
    static void waitUntilReady(const Cache::FutureTexture& future) {
        for (int i = 0; i < 10000 && !future.isReady(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(future.isReady());
    }

    std::filesystem::path m_folder;
};

struct CallLog {
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    size_t size() {
        std::lock_guard lock(mutex);
        return order.size();
    }
    Cache::ReadyCallback callback(int tag) {
        return Cache::ReadyCallback([this, tag](const ImageTexture&) {
            std::lock_guard lock(mutex);
            order.push_back(tag);
            threads.push_back(std::this_thread::get_id());
        });
    }
};

TEST_F(TextureCache, TwoRequestsShareOneDecodeAndCallBackInOrderOnTheLoader) {
    const auto s = source(1);
    CallLog log;
    Cache::suspend();
    Cache::FutureTexture first = Cache::getOrCreate(s, raw(), log.callback(1));
    Cache::FutureTexture second = Cache::getOrCreate(s, raw(), log.callback(2));
    EXPECT_FALSE(first.isReady());
    Cache::resume();
    waitUntilReady(second);
    waitUntilReady(first);
    EXPECT_EQ(s->opened.load(), 1);
    EXPECT_EQ(first.getImageTexture().get(), second.getImageTexture().get());
    for (int i = 0; i < 200 && log.size() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    {
        std::lock_guard lock(log.mutex);
        EXPECT_EQ(log.order, (std::vector<int>{1, 2}));
        EXPECT_EQ(log.threads[0], log.threads[1]);
        EXPECT_NE(log.threads[0], std::this_thread::get_id());
    }
    // A request for the loaded record is called back at once, here.
    CallLog now;
    const Cache::FutureTexture third = Cache::getOrCreate(s, raw(), now.callback(3));
    EXPECT_TRUE(third.isReady());
    EXPECT_EQ(now.order, std::vector<int>{3});
    EXPECT_EQ(now.threads[0], std::this_thread::get_id());
    EXPECT_EQ(s->opened.load(), 1);
}

TEST_F(TextureCache, ColourSpacesAndChangedStampsMakeNewRecords) {
    const auto s = source(2);
    const SharedPtr<ImageTexture> a = Cache::getOrCreate(s, raw());
    const SharedPtr<ImageTexture> b = Cache::getOrCreate(s, ColorSpaceId(String(u"acescg")));
    ASSERT_TRUE(a->isValid());
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(Cache::getOrCreate(s, raw()).get(), a.get());
    EXPECT_EQ(s->opened.load(), 2);
    s->stamp = 2;
    const SharedPtr<ImageTexture> c = Cache::getOrCreate(s, raw());
    EXPECT_NE(c.get(), a.get());
    EXPECT_EQ(s->opened.load(), 3);
    EXPECT_TRUE(a->isValid()); // the old holder keeps its texture
}

TEST_F(TextureCache, SuspendedRequestsWaitAndWithdrawnOnesCostNothing) {
    const auto kept = source(3), dropped = source(4);
    Cache::suspend();
    Cache::FutureTexture held = Cache::getOrCreate(kept, raw(), {});
    { const Cache::FutureTexture released = Cache::getOrCreate(dropped, raw(), {}); }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(kept->opened.load(), 0);
    Cache::resume();
    waitUntilReady(held);
    // The loader works in request order, so the dropped one was passed by now.
    EXPECT_EQ(dropped->opened.load(), 0);
    EXPECT_EQ(kept->opened.load(), 1);
}

TEST_F(TextureCache, EmptySourcesAreNeverCached) {
    CallLog log;
    const Cache::FutureTexture future = Cache::getOrCreate(nullptr, raw(), log.callback(1));
    EXPECT_FALSE(future.isReady());
    const SharedPtr<ImageTexture> texture = future.getImageTexture();
    EXPECT_TRUE(future.isReady());
    EXPECT_EQ(texture->error().toStdString(), "No texture source specified");
    EXPECT_TRUE(log.order.empty());
    const SharedPtr<ImageTexture> direct = Cache::getOrCreate(nullptr, raw());
    EXPECT_EQ(direct->error().toStdString(), "No texture source specified");
    const Cache::FutureTexture none;
    EXPECT_FALSE(none.isReady());
    EXPECT_FALSE(none.getImageTexture());
}

// A load that throws fails its own request only: the loader goes on with
// the next one, and the failed record builds again on demand.
TEST_F(TextureCache, AFailureOnTheLoaderFailsThatRequestOnly) {
    const auto broken = source(5), good = source(6);
    broken->failing = true;
    CallLog log;
    Cache::suspend();
    const Cache::FutureTexture failed = Cache::getOrCreate(broken, raw(), log.callback(1));
    const Cache::FutureTexture next = Cache::getOrCreate(good, raw(), log.callback(2));
    Cache::resume();
    waitUntilReady(next);
    EXPECT_FALSE(failed.isReady());
    EXPECT_EQ(broken->opened.load(), 1);
    broken->failing = false;
    EXPECT_TRUE(failed.getImageTexture()->isValid());
    std::lock_guard lock(log.mutex);
    EXPECT_EQ(std::count(log.order.begin(), log.order.end(), 1), 1);
}

// A waiter that throws does not keep the others from being called; its
// exception reaches the caller and leaves the record unloaded, so the next
// request builds the texture again and calls every waiter again.
TEST_F(TextureCache, AThrowingWaiterLeavesTheRecordUnloadedForTheNextRequest) {
    const auto s = source(7);
    std::atomic<int> calls{0};
    std::atomic<bool> thrown{false};
    Cache::suspend();
    const Cache::FutureTexture a = Cache::getOrCreate(s, raw(), Cache::ReadyCallback([&](const ImageTexture&) {
        calls.fetch_add(1);
        if (!thrown.exchange(true)) {
            throw std::runtime_error("waiter");
        }
    }));
    const Cache::FutureTexture b =
        Cache::getOrCreate(s, raw(), Cache::ReadyCallback([&](const ImageTexture&) { calls.fetch_add(10); }));
    EXPECT_THROW(b.getImageTexture(), std::runtime_error);
    EXPECT_EQ(calls.load(), 11);
    EXPECT_FALSE(a.isReady());
    EXPECT_FALSE(b.isReady());
    EXPECT_TRUE(a.getImageTexture()->isValid());
    EXPECT_EQ(calls.load(), 22);
    EXPECT_TRUE(a.isReady());
    EXPECT_EQ(s->opened.load(), 2);
    // A request for the loaded record is called at once, before it returns.
    int late = 0;
    const Cache::FutureTexture c =
        Cache::getOrCreate(s, raw(), Cache::ReadyCallback([&](const ImageTexture&) { ++late; }));
    EXPECT_EQ(late, 1);
    EXPECT_TRUE(c.isReady());
    Cache::resume();
    EXPECT_EQ(calls.load(), 22);
    EXPECT_EQ(s->opened.load(), 2);
}

TEST_F(TextureCache, MemoryUsageCountsLiveLoadedRecords) {
    const auto s = source(8);
    // The loader works in request order: once it built this one, it holds
    // no earlier record any more.
    const Cache::FutureTexture sentinel = Cache::getOrCreate(source(9), raw(), {});
    waitUntilReady(sentinel);
    const int64_t before = Cache::getMemoryUsage();
    {
        const SharedPtr<ImageTexture> t = Cache::getOrCreate(s, raw());
        EXPECT_EQ(Cache::getMemoryUsage() - before, t->getMemoryUsage());
    }
    // The loader may still hold the record for a moment (it was queued too).
    for (int i = 0; i < 1000 && Cache::getMemoryUsage() != before; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(Cache::getMemoryUsage(), before);
}

TEST(TextureCacheLoader, ThreadNameIsCutToFifteenBytes) {
    // The loader names itself once it runs, which may be a moment after the
    // start-up returned: look for a few seconds at most.
    const auto named = [] {
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            std::getline(comm, name);
            if (name == "Irrin.ImageText") return true;
        }
        return false;
    };
    bool found = named();
    for (int attempt = 0; !found && attempt < 500; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        found = named();
    }
    EXPECT_TRUE(found);
}

TEST(TextureCacheKey, FollowsTheNameHashOfTheColourSpace) {
    // An empty name hashes to the offset basis.
    const uint64_t f = 0x1234;
    EXPECT_EQ(Cache::recordKey(f, ColorSpaceId()), f ^ (0x9e3779b9ull + (f >> 2) + (f << 6) + 0xcbf29ce484222325ull));
    EXPECT_NE(Cache::recordKey(f, raw()), Cache::recordKey(f, ColorSpaceId(String(u"Raw"))));
}

} // namespace
