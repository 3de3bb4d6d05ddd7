// norixMalloc: alignment and block header, statistics, huge page advice
// for the heap's new memory, and the emergency reserve on injected
// allocation failures.

#include <gtest/gtest.h>

#include <atomic>
#include <cinttypes>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "NorixLib/base/Allocator.h"
#include "NorixLib/base/SystemHeap.h"
#include "NorixLib/common/Exception.h"

namespace {

// Decoded form of the 8-byte word in front of a block: offset is the distance from the start of
// the underlying allocation to the pointer handed out, total the number of bytes requested for
// header, slack and payload together.
struct Header {
    uint64_t offset;
    uint64_t total;
};

// Reads the word directly below the pointer, so p must be a live block from norixMalloc. The low
// 16 bits are the offset and the upper 48 the total: size 24 at alignment 16 stores 48 << 16 | 16,
// which is 0x300010.
Header headerOf(void* p) {
    uint64_t word;
    std::memcpy(&word, static_cast<unsigned char*>(p) - 8, sizeof word);
    return {word & 0xFFFF, word >> 16};
}

// 2^40 bytes, or 1024 GB; the failure test expects that figure in its message.
constexpr uint64_t kHuge = uint64_t(1) << 40;

// Fails every request of at least kHuge bytes; everything else is malloc.
void* failHugeRequests(size_t bytes) {
    return bytes >= kHuge ? nullptr : std::malloc(bytes);
}

} // namespace

TEST(Allocator, HeaderRecordsOffsetAndTotal) {
    struct Case {
        uint64_t size;
        uint64_t alignment;
        uint64_t offset;
        uint64_t total;
    };
    // malloc blocks here are 16-aligned, which fixes the offsets.
    const Case cases[] = {{24, 16, 16, 48}, {24, 1, 8, 32}, {24, 8, 8, 40}, {0, 1, 8, 8}, {100, 2, 8, 110}};
    // The total is size + 8 for the header, plus the alignment as slack unless it is 1: 24 + 8 +
    // 16 = 48, but 24 + 8 = 32. The offset is the first multiple of the alignment that leaves 8
    // bytes for the header, so alignment 16 gives 16 while 1, 2 and 8 give 8.
    for (const Case& c : cases) {
        void* p = Norix::norixMalloc(c.size, c.alignment);
        const Header header = headerOf(p);
        EXPECT_EQ(header.offset, c.offset) << c.size << "/" << c.alignment;
        EXPECT_EQ(header.total, c.total) << c.size << "/" << c.alignment;
        Norix::Detail::norixFreeNonNull(p);
    }
}

TEST(Allocator, EveryAlignmentIsHonoured) {
    // Doubling visits each accepted power of two up to 32768. The next one, 65536, is among the
    // rejected values in the test below and would not fit the header's 16 offset bits.
    for (uint64_t alignment = 1; alignment <= 32768; alignment *= 2) {
        for (uint64_t size : {0ull, 1ull, 24ull, 1000ull}) {
            void* p = Norix::norixMalloc(size, alignment);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u) << alignment;
            const Header header = headerOf(p);
            EXPECT_GE(header.offset, 8u);
            EXPECT_EQ(header.total, size + 8 + (alignment != 1 ? alignment : 0));
            // Fills the whole payload, so a block that is too short would be overrun here. Size 0
            // writes nothing but still needs a valid, aligned pointer.
            std::memset(p, 0xAB, size);
            Norix::Detail::norixFree(p);
        }
    }
    // norixFree has to accept null.
    Norix::Detail::norixFree(nullptr);
}

TEST(Allocator, InvalidAlignmentIsRejected) {
    // One value for each way to be invalid: zero, not a power of two, and a power of two above the
    // limit.
    for (uint64_t alignment : {0ull, 3ull, 65536ull}) {
        EXPECT_THROW(Norix::norixMalloc(8, alignment), Norix::Exception) << alignment;
    }
}

TEST(Allocator, StatisticsFollowAllocationAndFree) {
    const Norix::MemoryStats before = Norix::getNorixMemoryStats();
    void* p = Norix::norixMalloc(100, 8);
    Norix::Detail::norixFreeNonNull(p);
    const Norix::MemoryStats after = Norix::getNorixMemoryStats();
    EXPECT_EQ(after.allocatedMemory, before.allocatedMemory);
    // 116 is the block's total: 100 + 8 for the header + 8 for the alignment. The peak is a
    // high-water mark that earlier tests may have pushed higher, hence a lower bound instead of
    // equality.
    EXPECT_GE(after.peakAllocatedMemory, before.allocatedMemory + 116);
    EXPECT_EQ(after.allocationCount, before.allocationCount + 1);
    EXPECT_EQ(after.freeCount, before.freeCount + 1);
}

TEST(Allocator, TheThreadCountSeesOnlyTheCallingThread) {
    const int64_t before = Norix::getThreadAllocationCount();
    std::thread other([] { Norix::Detail::norixFreeNonNull(Norix::norixMalloc(64, 8)); });
    // The join makes sure the other thread's allocation has happened before the count is read
    // again, so an unchanged value really shows that it was left out.
    other.join();
    EXPECT_EQ(Norix::getThreadAllocationCount(), before);
    Norix::Detail::norixFreeNonNull(Norix::norixMalloc(64, 8));
    // The free does not take the count back down; it counts allocations made, not blocks held.
    EXPECT_EQ(Norix::getThreadAllocationCount(), before + 1);
}

TEST(Allocator, PeakResetHoldsUntilTheNextAllocation) {
    // Held across the reset, so that memory in use is certainly above zero while the peak reads 0.
    void* held = Norix::norixMalloc(4096, 16);
    Norix::resetPeakNorixAllocatedMemory();
    EXPECT_EQ(Norix::getNorixMemoryStats().peakAllocatedMemory, 0);
    void* next = Norix::norixMalloc(8, 1);
    // The next allocation lifts the peak from 0 to everything in use, not just to its own size.
    // The bound is the two totals: 4096 + 8 + 16 for the held block and 8 + 8 for the new one,
    // whose alignment of 1 adds no slack.
    const Norix::MemoryStats stats = Norix::getNorixMemoryStats();
    EXPECT_EQ(stats.peakAllocatedMemory, stats.allocatedMemory);
    EXPECT_GE(stats.allocatedMemory, 4096 + 24 + 16);
    Norix::Detail::norixFreeNonNull(next);
    Norix::Detail::norixFreeNonNull(held);
}

TEST(Allocator, ConcurrentUseKeepsCountersConsistent) {
    const Norix::MemoryStats before = Norix::getNorixMemoryStats();
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < kRounds; ++i) {
                // Sizes run from 0 to 96, so empty blocks take part and must be counted like the
                // others.
                void* p = Norix::norixMalloc(uint64_t(i % 97), 16);
                Norix::Detail::norixFreeNonNull(p);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Read after the joins, when no worker can still change a counter; 4 threads with 2000 rounds
    // each must add exactly 8000 to both counts.
    const Norix::MemoryStats after = Norix::getNorixMemoryStats();
    EXPECT_EQ(after.allocatedMemory, before.allocatedMemory);
    EXPECT_EQ(after.allocationCount - before.allocationCount, kThreads * kRounds);
    EXPECT_EQ(after.freeCount - before.freeCount, kThreads * kRounds);
}

TEST(Allocator, PeakCountsBlocksHeldAtOnceOnSeveralThreads) {
    constexpr int kThreads = 4;
    // Four times the 64 KiB a thread may keep to itself, so the blocks stand out clearly from that
    // tolerance.
    constexpr uint64_t kBlock = 256 * 1024;
    const Norix::MemoryStats before = Norix::getNorixMemoryStats();
    std::atomic<int> holding{0};
    std::atomic<bool> release{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            void* p = Norix::norixMalloc(kBlock, 16);
            // Counted only once the block exists, so holding == kThreads means that all the blocks
            // are live together.
            ++holding;
            while (!release.load())
                std::this_thread::yield();
            Norix::Detail::norixFreeNonNull(p);
        });
    }
    // The snapshot must lie between the last allocation and the first free; waiting here and
    // setting release only afterwards guarantees that.
    while (holding.load() < kThreads)
        std::this_thread::yield();
    const Norix::MemoryStats held = Norix::getNorixMemoryStats();
    release = true;
    for (std::thread& thread : threads)
        thread.join();
    const Norix::MemoryStats after = Norix::getNorixMemoryStats();
    // Each block costs 24 bytes beyond its payload, 8 for the header and 16 for the alignment, so
    // together is 4 * 262168 = 1048672. The peak check below allows 5 * 65536 = 327680 less, for
    // the four workers and this thread, and so still demands 720992.
    const int64_t together = kThreads * int64_t(kBlock + 24);
    EXPECT_GE(held.allocatedMemory, before.allocatedMemory + together);
    EXPECT_EQ(after.allocatedMemory, before.allocatedMemory);
    // Each thread may have kept up to 64 KiB of its changes to itself.
    EXPECT_GE(after.peakAllocatedMemory, before.allocatedMemory + together - (kThreads + 1) * 65536);
}

#if defined(__GLIBC__) && defined(__linux__)
namespace {

// The VmFlags line of the mapping that holds the address, from smaps.
std::string mappingFlagsOf(uintptr_t address) {
    // In smaps an address line opens each mapping and its attribute lines follow. The loop
    // therefore remembers whether the latest address line covered the address and returns the
    // first VmFlags line after that. The result is empty when the file cannot be read or no
    // mapping matches.
    std::ifstream smaps("/proc/self/smaps");
    bool inMapping = false;
    for (std::string line; std::getline(smaps, line);) {
        uintptr_t from = 0;
        uintptr_t to = 0;
        // An address line has its dash before its first space; the second condition turns away
        // attribute lines that happen to scan as numbers.
        if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " ", &from, &to) == 2 &&
            line.find(' ') > line.find('-')) {
            // The end address is exclusive: it may already belong to the next mapping.
            inMapping = address >= from && address < to;
        } else if (inMapping && line.rfind("VmFlags:", 0) == 0) {
            // The added space lets a search for " hg " also match when the flag is the last on the
            // line.
            return line + " ";
        }
    }
    return {};
}

// Whether the system records huge page advice on a mapping of our own.
bool systemRecordsHugePageAdvice() {
    const size_t bytes = size_t(4) << 20;
    void* mapping = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        return false;
    }
    // A successful madvise is not enough, as the test reads the flag back from smaps. The flags
    // must be read before munmap takes the mapping away.
    const bool recorded = madvise(mapping, bytes, MADV_HUGEPAGE) == 0 &&
                          mappingFlagsOf(reinterpret_cast<uintptr_t>(mapping)).find(" hg ") != std::string::npos;
    munmap(mapping, bytes);
    return recorded;
}

} // namespace

// The heap's new memory is advised for huge pages: the mapping that holds
// blocks taken after the heap grew carries the advice (smaps' "hg").
TEST(Allocator, MemoryTheHeapTakesOnIsAdvisedForHugePages) {
    if (!systemRecordsHugePageAdvice()) {
        GTEST_SKIP() << "the system keeps no huge page advice";
    }
    std::vector<void*> blocks;
    // 4096 blocks of 16 KiB are 64 MiB of payload, meant to make the heap grow. Each stays below
    // glibc's default mmap threshold of 128 KiB, so malloc would serve it from the heap and not
    // from a separate mapping.
    for (int i = 0; i < 4096; ++i) {
        blocks.push_back(Norix::norixMalloc(16384, 16));
    }
    const auto last = reinterpret_cast<uintptr_t>(blocks.back());
    // Flags and program break are both read while the blocks are live; freeing them first could
    // let the heap shrink and unmap the address.
    const std::string flags = mappingFlagsOf(last);
    const bool fromTheMainHeap = last < reinterpret_cast<uintptr_t>(sbrk(0));
    for (void* block : blocks) {
        Norix::Detail::norixFree(block);
    }
    // The skip comes after the frees, so the blocks are released on this path too.
    if (!fromTheMainHeap) {
        GTEST_SKIP() << "blocks come from an allocator of their own";
    }
    EXPECT_NE(flags.find(" hg "), std::string::npos) << flags;
}
#endif

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
// A thread marked for it takes blocks from 1 MiB on (headers and slack
// counted) from mappings of their own, marked in the header and gone from
// the address space once freed; smaller blocks, and every block once the
// mark is lifted, come from the system heap as before.
TEST(Allocator, LargeBlocksOfAMarkedThreadHaveMappingsOfTheirOwn) {
    // The mark belongs to the thread, so a thread of its own keeps it away from the one that runs
    // the other tests.
    std::thread([] {
        const long page = sysconf(_SC_PAGESIZE);
        // mincore fails for a range that is not mapped, which makes it a probe that does not touch
        // the memory. It needs a page-aligned start, so the address is rounded down: with
        // 4096-byte pages 0x5010 becomes 0x5000.
        auto isMapped = [page](const void* p) {
            unsigned char resident = 0;
            void* start = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(page - 1));
            return mincore(start, size_t(page), &resident) == 0;
        };
        Norix::Platform::placeLargeBlocksInOwnMappings(true);
        struct Case {
            uint64_t size;
            uint64_t alignment;
            bool own;
        } cases[] = {
            {Norix::Platform::kOwnMappingBytes - 8, 1, true},  // a total of exactly 1 MiB
            {Norix::Platform::kOwnMappingBytes - 9, 1, false}, // one byte less
            {Norix::Platform::kOwnMappingBytes, 32768, true},
            {4096, 16, false},
        };
        for (const Case& c : cases) {
            const Norix::MemoryStats before = Norix::getNorixMemoryStats();
            auto* p = static_cast<unsigned char*>(Norix::norixMalloc(c.size, c.alignment));
            const Header header = headerOf(p);
            // Bit 0 of the offset field marks a block with its own mapping; it is not part of the
            // distance and has to be masked off before the start of the block is computed.
            EXPECT_EQ(header.offset & 1, c.own ? 1u : 0u) << c.size;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.alignment, 0u) << c.size;
            std::memset(p, 0x5a, size_t(c.size));
            EXPECT_EQ(Norix::getNorixMemoryStats().allocatedMemory - before.allocatedMemory, int64_t(header.total));
            // Worked out before the free, because the header disappears together with the mapping.
            // Only the address is used afterwards.
            const unsigned char* block = p - (header.offset & ~uint64_t(1));
            if (c.own) {
                EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % uintptr_t(page), 0u) << c.size;
            }
            Norix::Detail::norixFreeNonNull(p);
            EXPECT_EQ(Norix::getNorixMemoryStats().allocatedMemory, before.allocatedMemory) << c.size;
            if (c.own) {
                EXPECT_FALSE(isMapped(block)) << "the mapping outlived its block";
            }
        }
        Norix::Platform::placeLargeBlocksInOwnMappings(false);
        // The same size had its own mapping while the thread was marked at alignments 1 and 32768
        // or nearby totals, so a clear bit here shows that lifting the mark took effect.
        void* p = Norix::norixMalloc(Norix::Platform::kOwnMappingBytes, 16);
        EXPECT_EQ(headerOf(p).offset & 1, 0u);
        Norix::Detail::norixFreeNonNull(p);
    }).join();
}
#endif

// Runs last in this binary: it uses up the reserve for the whole process.
TEST(Allocator, EachFailureGivesBackOneReserveBlock) {
    // The counts below assume a full reserve, so no earlier test in this process may make an
    // allocation fail.
    ASSERT_EQ(Norix::Detail::emergencyReserveBlocksLeft(), 128);
    const Norix::MemoryStats before = Norix::getNorixMemoryStats();
    Norix::Detail::setSystemAllocateForTesting(&failHugeRequests);
    int thrown = 0;
    std::string message;
    for (int attempt = 0; attempt < 130; ++attempt) {
        try {
            Norix::norixMalloc(kHuge, 16);
        } catch (const Norix::BadAlloc& e) {
            ++thrown;
            message = e.what();
        }
        // Attempt 0 leaves 127 blocks and attempt 127 leaves none. The last two attempts run with
        // an empty reserve and must still throw instead of taking the count below zero.
        EXPECT_EQ(Norix::Detail::emergencyReserveBlocksLeft(), attempt < 128 ? 127 - attempt : 0);
    }
    EXPECT_EQ(thrown, 130);
    // A size whose total would wrap around fails the same way.
    EXPECT_THROW(Norix::norixMalloc(UINT64_MAX - 4, 16), Norix::BadAlloc);
    // Null puts the normal allocator back. In the request just above, 2^64 - 5 + 8 + 16 would wrap
    // to 19 bytes, a size that failHugeRequests grants, so the overflow has to be caught before
    // the system is asked.
    Norix::Detail::setSystemAllocateForTesting(nullptr);

    const std::string expectedStart =
        "Bad allocation Exception!\nPellam Irrin ran out of RAM an was unable to allocate memory it needs for "
        "rendering. This can be caused by rendering too big scene with not enough RAM, or an internal bug in "
        "Pellam Irrin. Contact our support for more info.\n\nDebugging details:\nWanted to allocate: 1024 GB\n\n";
    // Only the beginning is compared in full; the memory figures and the stack trace after it vary
    // from run to run. The length check keeps substr from comparing a shortened message.
    ASSERT_GE(message.size(), expectedStart.size());
    EXPECT_EQ(message.substr(0, expectedStart.size()), expectedStart);
    EXPECT_NE(message.find(" of virtualized* RAM used by application\n"), std::string::npos);
    EXPECT_NE(message.find("\nStack trace:\n["), std::string::npos);
    // Failed requests are neither counted nor held.
    const Norix::MemoryStats after = Norix::getNorixMemoryStats();
    EXPECT_EQ(after.allocatedMemory, before.allocatedMemory);
    // Compares the two differences with each other, so blocks that were both taken and freed
    // during the failures do not matter.
    EXPECT_EQ(after.allocationCount - before.allocationCount, after.freeCount - before.freeCount);
}
