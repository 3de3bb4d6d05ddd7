/*
 * Exercises the core containers and allocation helpers through their public members, checking
 * exact capacities, slot numbers and byte counts as well as stored values. Reference counts serve
 * as the probe for ownership: a test stores copies of a counted string, then reads its use count
 * to see when elements are shared or destroyed. The hash map tests first search for integer keys
 * that share a chosen home slot, so that probe distances and moves can be predicted. Many expected
 * numbers follow from growth rules, so a changed step, load limit or window size shows up here.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "znutils/core/AlignedAlloc.h"
#include "znutils/core/CharString.h"
#include "znutils/core/CountedPtr.h"
#include "znutils/core/HashMap.h"
#include "znutils/core/LargePageTable.h"
#include "znutils/core/Lookup3.h"
#include "znutils/core/PtrArray.h"
#include "znutils/core/SequenceST.h"
#include "znutils/core/Table.h"
#include "znutils/core/UninitializedVector.h"

using ZnUtils::CharString;

// ---- Table ----

TEST(Table, GrowthSteps) {
  // With the default step of 100, capacity is the count rounded up to a multiple of 100, so 101
  // gives 200. The last entry goes back to 50 and must leave the 300 already reached.
  ZnUtils::Table<int32_t> stepped;
  EXPECT_EQ(stepped.step, 100);
  struct {
    int32_t n;
    int32_t capacity;
  } steps[] = {{1, 100}, {100, 100}, {101, 200}, {150, 200}, {200, 200}, {201, 300}, {50, 300}};
  for (auto s : steps) {
    ASSERT_TRUE(stepped.setCount(s.n));
    EXPECT_EQ(stepped.count, s.n);
    EXPECT_EQ(stepped.capacity, s.capacity) << s.n;
  }

  // Step 0 selects doubling: 3 becomes 6, which is still short of 7, and then 12.
  ZnUtils::Table<int32_t> doubling(0);
  ASSERT_TRUE(doubling.setCount(3));
  EXPECT_EQ(doubling.capacity, 3); // first growth takes n
  ASSERT_TRUE(doubling.setCount(7));
  EXPECT_EQ(doubling.capacity, 12);

  // The second argument asks for an exact fit, so 137 is not rounded up to 200.
  ZnUtils::Table<int32_t> exact;
  ASSERT_TRUE(exact.setCount(137, true));
  EXPECT_EQ(exact.capacity, 137);
}

TEST(Table, KeepsElementsAcrossGrowthAndFreesAll) {
  // Step 2 makes five elements occupy a capacity of 6. Each element holds one reference to the
  // string, which together with the local variable gives a use count of 6.
  ZnUtils::Table<CharString, 2> names;
  CharString shared("name");
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(names.append(shared));
  EXPECT_EQ(names.count, 5);
  EXPECT_EQ(names.capacity, 6);
  EXPECT_EQ(shared.useCount(), 6); // elements share, not copy
  EXPECT_EQ(names[4].ptr(), shared.ptr());
  names.setCount(1);
  EXPECT_EQ(names.capacity, 6); // shrinking keeps storage
  names.freeMem();
  EXPECT_EQ(names.data, nullptr);
  EXPECT_EQ(names.capacity, 0);
  EXPECT_EQ(shared.useCount(), 1);
}

namespace {
struct ZeroDefault {
  int32_t v[3] = {0, 0, 0};
};
struct SevenDefault {
  int32_t v = 7;
};
} // namespace
// The specialization has to stand before the first use of the table with this type, since C++ does
// not allow specializing a template after it was instantiated for the same argument.
template <> inline constexpr bool ZnUtils::kZeroBytesAreDefault<ZeroDefault> = true;

// Large-page tables: growth across the large-block size keeps what was
// stored, new elements read as default-constructed (left to the zero pages
// where the type says so, constructed otherwise), and freeing returns each
// array the way it was made.
TEST(Table, LargePageTablesKeepContentsAndDefaultsAcrossTheBlockSize) {
  // The tag argument only carries the element type. Both types begin with an int32_t, which is the
  // part read and written through the casts.
  auto check = [](auto tag, int32_t fill, int32_t defaultValue) {
    using T = decltype(tag);
    const int32_t large = int32_t(ZnUtils::Platform::kLargeBlockMin / sizeof(T));
    ZnUtils::LargePageTable<T> t(-1);
    // The counts only rise: a small one, the last below the large block size, the first to reach
    // it, and one well past it. Each pass checks the old elements, then the new defaults, and only
    // then fills the new ones for the next pass to find.
    for (int32_t n : {100, large - 1, large, 3 * large + 5}) {
      const int32_t before = t.count;
      ASSERT_TRUE(t.setCount(n)) << n;
      for (int32_t i = 0; i < before; ++i)
        ASSERT_EQ(reinterpret_cast<const int32_t *>(&t.data[i])[0], fill + i) << n << " " << i;
      for (int32_t i = before; i < n; ++i)
        ASSERT_EQ(reinterpret_cast<const int32_t *>(&t.data[i])[0], defaultValue) << n << " " << i;
      for (int32_t i = before; i < n; ++i)
        reinterpret_cast<int32_t *>(&t.data[i])[0] = fill + i;
    }
    ZnUtils::LargePageTable<T> copy = t;
    EXPECT_EQ(reinterpret_cast<const int32_t *>(&copy.data[copy.count - 1])[0], fill + copy.count - 1);
    t.freeMem();
    EXPECT_EQ(t.data, nullptr);
  };
  // The fill values start above the defaults and rise with the index, so a stored element cannot
  // be mistaken for a default one or for its neighbour.
  check(ZeroDefault{}, 11, 0);
  check(SevenDefault{}, 100, 7);
}

namespace {
// Hands out one fixed address without touching memory, so that a table can
// grow to counts near the 32-bit limit in a test.
struct AddressOnlyStorage {
  template <class T> static T *allocate(size_t) noexcept {
    // Being static, the byte keeps its address after the call returns. Only this one byte really
    // exists, so a table using this storage must not have its elements accessed.
    static char byte;
    return reinterpret_cast<T *>(&byte);
  }
  template <class T> static void release(T *, size_t) noexcept {}
};
} // namespace

// The step rounding of a count near 2^31 - 1 would pass the 32-bit
// capacity: the table then takes exactly the count asked for.
TEST(Table, StepGrowthNearTheLimitTakesTheCount) {
  ZnUtils::Table<char, 100, AddressOnlyStorage> t;
  // The count is 2147483637. Rounded up to a multiple of 100 it would be 2147483700, above the
  // int32_t maximum of 2147483647.
  const int32_t n = INT32_MAX - 10;
  ASSERT_TRUE(t.setCount(n));
  EXPECT_EQ(t.count, n);
  EXPECT_EQ(t.capacity, n);
}

// ---- SequenceST ----

TEST(SequenceST, BlocksAndBytes) {
  ZnUtils::SequenceST<int64_t> seq(4);
  // A block counts as its elements plus 32 further bytes: 4 x 8 + 32 = 64 here, and 10 x 8 + 32 =
  // 112 for the larger one below.
  const int64_t block4 = 4 * 8 + 32;
  int64_t *a = seq.allocate(3);
  int64_t *b = seq.allocate(1);
  EXPECT_EQ(b, a + 3); // same block while it has room
  EXPECT_EQ(seq.getBytes(), block4);

  int64_t *big = seq.allocate(10); // larger than blockSize: a block of exactly 10
  EXPECT_EQ(seq.lastBlock()->capacity, 10);
  EXPECT_EQ(seq.getBytes(), block4 + 10 * 8 + 32);
  int64_t *small = seq.allocate(1); // the full block cannot take it
  EXPECT_NE(small, big + 10);
  EXPECT_EQ(seq.lastBlock()->capacity, 4);
  EXPECT_EQ(seq.getCount(), 15);

  // Indexes run on across blocks of different capacity: 0 to 3 lie in the first, 4 to 13 in the
  // second and 14 in the third. That is why the tenth element of the big block reads 13.
  for (int i = 0; i < 15; ++i)
    seq[i] = i;
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(big[9], 13);
  EXPECT_EQ(*small, 14);
  // The order jumps back and forth between the three blocks, so a lookup that only worked for
  // rising indexes would fail.
  for (int i : {14, 3, 7, 0, 12})
    EXPECT_EQ(seq[i], i);

  seq.freeMem();
  EXPECT_EQ(seq.getBytes(), 0);
  EXPECT_EQ(seq.getCount(), 0);
  EXPECT_EQ(seq.firstBlock(), nullptr);
  EXPECT_EQ(seq.spareBlocks(), nullptr);
}

TEST(SequenceST, CursorStopsAtEnds) {
  ZnUtils::SequenceST<int32_t> seq(3);
  for (int i = 0; i < 7; ++i)
    seq.append(i); // blocks {0,1,2} {3,4,5} {6}
  struct Case {
    int64_t start;
    int64_t move;
    int64_t expected; // -1: at the end of the last block
  } cases[] = {{0, 3, 3}, {0, 6, 6}, {0, 7, -1}, {0, 100, -1}, {6, -4, 2},
               {5, -5, 0}, {5, -50, 0}, {2, 1, 3}, {3, -1, 2}, {4, 0, 4}};
  // Each value equals its position, so reading through the cursor tells where it stands. Moving
  // back past the start stops at element 0, as with 5 - 50, and moving too far forward stops just
  // behind the last used element.
  for (const Case &c : cases) {
    auto it = seq.iterate();
    it.advance(c.start);
    it.advance(c.move);
    if (c.expected < 0) {
      EXPECT_FALSE(it.valid()) << c.start << " " << c.move;
      EXPECT_EQ(it.current, seq.lastBlock()->elements + seq.lastBlock()->used);
    } else {
      ASSERT_TRUE(it.valid()) << c.start << " " << c.move;
      EXPECT_EQ(*it, c.expected) << c.start << " " << c.move;
    }
  }
}

// ---- PtrArray and CountedPtr ----

namespace {
struct LentRecord {
  int calls = 0;
  void *data = nullptr;
  int64_t bytes = 0;
};
// The user pointer brings the record back into the callback, and the counter reveals a second call
// that the stored pointer and size alone would hide.
void onRelease(void *data, int64_t bytes, void *user) {
  auto *r = static_cast<LentRecord *>(user);
  ++r->calls;
  r->data = data;
  r->bytes = bytes;
}
} // namespace

TEST(PtrArray, LentStorageCallsBackOnceOnLastRelease) {
  float storage[6] = {};
  LentRecord record;
  auto a = ZnUtils::PtrArray<float>::lend(storage, 6, &onRelease, &record);
  ASSERT_EQ(a.mode, 2);
  {
    // Copying raises the count to 2. Releasing the copy empties that copy alone, and the callback
    // waits until the other holder lets go.
    ZnUtils::PtrArray<float> b = a;
    EXPECT_EQ(a.useCount(), 2);
    b.release();
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.count, 0);
    EXPECT_EQ(record.calls, 0); // shared reference only decrements
  }
  a.release();
  EXPECT_EQ(record.calls, 1);
  EXPECT_EQ(record.data, storage);
  EXPECT_EQ(record.bytes, 24);
  // The handle was emptied by the release before, so releasing it again must not reach the
  // callback.
  a.release();
  EXPECT_EQ(record.calls, 1);
}

TEST(PtrArray, OwnedStorageDestroysElements) {
  CharString name("n");
  {
    auto a = ZnUtils::PtrArray<CharString>::allocate(3);
    ASSERT_EQ(a.mode, 1);
    for (auto &s : a)
      s = name;
    EXPECT_EQ(name.useCount(), 4);
    // The copy shares the array instead of copying its elements: the use count stays at 4, one for
    // the local string and three for the elements. Only the release of the second holder destroys
    // the elements and brings it back to 1.
    auto b = a;
    a.release();
    EXPECT_EQ(name.useCount(), 4);
    b.releaseNoThrow();
    EXPECT_EQ(name.useCount(), 1);
  }
  int32_t plain[2] = {1, 2};
  // Borrowed memory has no counter, hence a use count of 0, and releasing the handle leaves the
  // caller's array as it was.
  auto borrowed = ZnUtils::PtrArray<int32_t>::borrow(plain, 2);
  EXPECT_EQ(borrowed.useCount(), 0);
  borrowed.release();
  EXPECT_EQ(plain[1], 2);
  EXPECT_TRUE(ZnUtils::PtrArray<int32_t>::allocate(0).empty());
}

TEST(CountedPtr, LastHolderDeletes) {
  CharString name("x");
  struct Record {
    CharString value;
  };
  {
    // The string inside the record acts as a witness: its use count stays at 2 while either
    // pointer holds the record and falls to 1 when the record is deleted.
    ZnUtils::CountedPtr<Record> a(new Record{name});
    ZnUtils::CountedPtr<Record> b = a;
    EXPECT_EQ(a.useCount(), 2);
    a.release();
    EXPECT_EQ(a.get(), nullptr);
    EXPECT_EQ(name.useCount(), 2);
  }
  EXPECT_EQ(name.useCount(), 1);
}

TEST(AlignedAlloc, BlocksAre128Aligned) {
  for (size_t size : {1u, 100u, 4096u}) {
    void *p = ZnUtils::allocAligned128(size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 128, 0u);
    // Writing the full requested size lets a memory checker notice a block that is too short.
    std::memset(p, 0xab, size);
    ZnUtils::freeAligned128(p);
  }
  ZnUtils::freeAligned128(nullptr);
}

// ---- HashMap ----

TEST(Lookup3, PublishedValues) {
  EXPECT_EQ(ZnUtils::hashlittle("", 0, 0), 0xdeadbeefu);
  EXPECT_EQ(ZnUtils::hashlittle("", 0, 0xdeadbeef), 0xbd5b7ddeu);
  EXPECT_EQ(ZnUtils::hashlittle("Four score and seven years ago", 30, 0), 0x17770551u);
  EXPECT_EQ(ZnUtils::hashlittle("Four score and seven years ago", 30, 1), 0xcd628161u);
  // Unaligned keys hash the same.
  alignas(8) char buffer[40];
  // Three bytes past an 8-aligned start gives an address that is not even 2-aligned, yet the hash
  // must equal the one computed from the literal.
  std::memcpy(buffer + 3, "Four score and seven years ago", 30);
  EXPECT_EQ(ZnUtils::hashlittle(buffer + 3, 30, 0), 0x17770551u);
}

namespace {
// Keys of HashMap<int32_t> whose home slot is `home` at the given capacity.
std::vector<int32_t> keysWithHome(uint32_t home, uint32_t capacity, size_t n) {
  std::vector<int32_t> keys;
  for (int32_t k = 0; keys.size() < n; ++k)
    if ((HashMap<int32_t, int32_t>::hashOf(k) & (capacity - 1)) == home)
      keys.push_back(k);
  return keys;
}
} // namespace

TEST(HashMap, CapacityFromExpectedCount) {
  // The capacity is the smallest power of two, at least 8, that holds the expected count at the
  // given load: 6 / 0.8 = 7.5 fits 8, while 7 / 0.8 = 8.75 needs 16.
  struct Case {
    uint32_t expected;
    float load;
    uint32_t capacity;
  } cases[] = {{10, 0.8f, 16}, {0, 0.8f, 8}, {6, 0.8f, 8}, {7, 0.8f, 16}, {13, 0.8f, 32}, {100, 0.5f, 256}};
  for (const Case &c : cases) {
    HashMap<int32_t, int32_t> map(c.expected, c.load, 0.25f);
    EXPECT_EQ(map.getCapacity(), c.capacity) << c.expected;
    EXPECT_EQ(map.getProbeWindow(), 4);
    EXPECT_EQ(map.getCount(), 0u);
  }
  // Both factors are lowered on storing: 0.95 comes back as 0.85 and 0.5 as 0.38.
  HashMap<int32_t, int32_t> high(10, 0.95f, 0.5f);
  EXPECT_FLOAT_EQ(high.getMaxLoad(), 0.85f);
  EXPECT_FLOAT_EQ(high.getLowLoad(), 0.38f);
  // Clearing builds the map again from the stored (lowered) factors: 14
  // entries fit 16 slots at 0.9 but need 32 at 0.85.
  HashMap<int32_t, int32_t> cleared(14, 0.9f, 0.25f);
  EXPECT_EQ(cleared.getCapacity(), 16u);
  cleared.findOrInsert(1, 2);
  cleared.clear();
  EXPECT_EQ(cleared.getCapacity(), 32u);
  EXPECT_EQ(cleared.getCount(), 0u);
  EXPECT_FLOAT_EQ(cleared.getMaxLoad(), 0.85f);
  EXPECT_FLOAT_EQ(cleared.getLowLoad(), 0.25f);
}

TEST(HashMap, DoublesWhenLoadExceeded) {
  HashMap<int32_t, int32_t> map(10, 0.8f, 0.25f);
  // The load is tested before a key is added. The thirteenth key sees 12 / 16 = 0.75 and goes in
  // without growth.
  for (int32_t k = 0; k < 13; ++k)
    map.findOrInsert(k, k * 10);
  EXPECT_EQ(map.getCapacity(), 16u); // 13 / 16 > 0.8 is seen only by the next insertion
  map.findOrInsert(100, 1);
  EXPECT_EQ(map.getCapacity(), 32u);
  EXPECT_EQ(map.getCount(), 14u);
  for (int32_t k = 0; k < 13; ++k) {
    // A missing key is reported as the capacity. This is asserted first because the index operator
    // would insert an absent key.
    ASSERT_NE(map.find(k), map.getCapacity());
    EXPECT_EQ(map[k], k * 10);
  }
}

TEST(HashMap, CollidingKeysFillConsecutiveSlotsAndWidenWindow) {
  HashMap<int32_t, int32_t> map(10, 0.8f, 0.25f);
  const auto keys = keysWithHome(3, 16, 5);
  // Four keys at distances 0 to 3 use up a window of 4. The fifth would lie at distance 4, and
  // since all of them share home 3, moving any of them to slot 7 would put it just as far away.
  for (size_t i = 0; i < 4; ++i) {
    auto it = map.findOrInsert(keys[i], static_cast<int32_t>(i));
    EXPECT_EQ(it.index, 3 + i);
  }
  EXPECT_EQ(map.getProbeWindow(), 4);
  auto fifth = map.findOrInsert(keys[4], 4); // first empty slot 4 away, nothing can move
  EXPECT_EQ(fifth.index, 7u);
  EXPECT_EQ(map.getProbeWindow(), 8);
  for (size_t i = 0; i < 5; ++i)
    EXPECT_EQ(map[keys[i]], static_cast<int32_t>(i));
}

TEST(HashMap, WindowKeepsGrowingWhileLoadIsLow) {
  HashMap<int32_t, int32_t> map(100, 0.8f, 0.25f);
  ASSERT_EQ(map.getCapacity(), 128u);
  const auto keys = keysWithHome(5, 128, 40);
  for (size_t i = 0; i < keys.size(); ++i)
    EXPECT_EQ(map.findOrInsert(keys[i], 1).index, 5 + i);
  EXPECT_EQ(map.getCapacity(), 128u); // 40 / 128 < 0.5: the window widens instead
  EXPECT_EQ(map.getProbeWindow(), 40);
  for (int32_t k : keys)
    EXPECT_TRUE(map.contains(k));

  // At half load a window above 31 that still cannot place a key doubles
  // the map instead.
  HashMap<int32_t, int32_t> half(40, 0.8f, 0.25f);
  ASSERT_EQ(half.getCapacity(), 64u);
  // The 32 keys fill slots 0 to 31 and bring the load to 32 / 64 = 0.5, which no longer counts as
  // low, so the 33rd key makes the map double.
  const auto same = keysWithHome(0, 64, 33);
  for (size_t i = 0; i < 32; ++i)
    half.findOrInsert(same[i], 1);
  EXPECT_EQ(half.getProbeWindow(), 32);
  EXPECT_EQ(half.getCapacity(), 64u);
  half.findOrInsert(same[32], 1);
  EXPECT_EQ(half.getCapacity(), 128u);
  EXPECT_EQ(half.getCount(), 33u);
  for (int32_t k : same)
    EXPECT_TRUE(half.contains(k));
}

TEST(HashMap, EntryMovesCloserToMakeRoom) {
  HashMap<int32_t, int32_t> map(10, 0.8f, 0.25f);
  const auto at3 = keysWithHome(3, 16, 3);
  const auto at6 = keysWithHome(6, 16, 1);
  map.findOrInsert(at3[0], 0); // slot 3
  map.findOrInsert(at3[1], 1); // slot 4
  map.findOrInsert(at6[0], 2); // slot 6
  map.findOrInsert(at3[2], 3); // slot 5
  const auto at4 = keysWithHome(4, 16, 2);
  map.findOrInsert(at4[0], 4); // slot 7: home 4, first empty 7
  EXPECT_EQ(map.getProbeWindow(), 4);
  // Home 3 again: first empty slot is 8 (d = 5); the entry of home 6 moves
  // from slot 6 to 8 and the new key takes slot 6.
  const auto more = keysWithHome(3, 16, 4);
  auto it = map.findOrInsert(more[3], 5);
  EXPECT_EQ(map.getProbeWindow(), 4);
  EXPECT_EQ(it.index, 6u);
  EXPECT_EQ(map.find(at6[0]), 8u);
  EXPECT_EQ(map[at6[0]], 2);
}

TEST(HashMap, StringKeysAreCopied) {
  HashMap<const char *, CharString> map(10, 0.8f, 0.25f);
  CharString value("v");
  char key[] = "material";
  auto it = map.findOrInsert(key, value);
  EXPECT_NE(it.key(), key);
  EXPECT_STREQ(it.key(), "material");
  EXPECT_EQ(value.useCount(), 2);
  // The map holds its own copy of the text, so the old spelling is still found and the changed
  // buffer is not.
  key[0] = 'X';
  EXPECT_NE(map.find("material"), map.getCapacity());
  EXPECT_EQ(map.find("absent"), map.getCapacity());
  EXPECT_EQ(map.find(key), map.getCapacity());
  // Inserting a key that is present returns the existing entry and ignores the new value.
  EXPECT_EQ(map.findOrInsert("material", CharString("other")).value(), value);
  EXPECT_EQ(map.getCount(), 1u);
  map.clear();
  EXPECT_EQ(value.useCount(), 1);
  EXPECT_EQ(map.getCapacity(), 16u);
}

TEST(HashMap, ManyKeysSurviveGrowthAndRemoval) {
  HashMap<const char *, int32_t> map(10, 0.8f, 0.25f);
  std::vector<std::string> names;
  for (int i = 0; i < 3000; ++i)
    names.push_back("name" + std::to_string(i * 7919));
  for (int i = 0; i < 3000; ++i)
    map[names[i].c_str()] = i;
  EXPECT_EQ(map.getCount(), 3000u);
  int seen = 0;
  for (auto it = map.begin(); it != map.end(); ++it)
    ++seen;
  EXPECT_EQ(seen, 3000);
  for (int i = 0; i < 3000; i += 2)
    ASSERT_TRUE(map.remove(names[i].c_str()));
  EXPECT_FALSE(map.remove("nothing"));
  for (int i = 0; i < 3000; ++i) {
    const uint32_t slot = map.find(names[i].c_str());
    if (i % 2)
      ASSERT_EQ(map.valueAt(slot), i) << names[i];
    else
      ASSERT_EQ(slot, map.getCapacity()) << names[i];
  }
}

TEST(HashMap, SetOf16ByteKeysShrinksButNotBelowInitialSize) {
  struct Key {
    uint8_t bytes[16];
  };
  HashMap<Key> set(10, 0.8f, 0.25f);
  std::vector<Key> keys(200);
  for (size_t i = 0; i < keys.size(); ++i) {
    // Clearing all 16 bytes before copying the index in leaves none undefined, so the keys differ
    // only by their index.
    std::memset(keys[i].bytes, 0, 16);
    std::memcpy(keys[i].bytes, &i, sizeof(i));
    set.findOrInsert(keys[i]);
  }
  // 200 keys at a load of 0.8 need 250 slots, which takes at least 256.
  const uint32_t grown = set.getCapacity();
  EXPECT_GE(grown, 256u);
  for (size_t i = 0; i < keys.size(); ++i) {
    ASSERT_TRUE(set.remove(keys[i]));
    // Looking up every 17th remaining key after each removal catches entries lost while the map
    // shrinks, without testing all pairs.
    for (size_t j = i + 1; j < keys.size(); j += 17)
      ASSERT_TRUE(set.contains(keys[j])) << i << " " << j;
  }
  EXPECT_EQ(set.getCount(), 0u);
  EXPECT_EQ(set.getCapacity(), 16u); // (16 / 2) x 0.8 < 10 stops the shrinking
}

// ---- UninitializedVector ----

// Arrays below and above the large-block size keep their contents through
// growth, copies and shrinking; the large ones start on a large page.
TEST(UninitializedVector, SmallAndLargeArraysKeepTheirContents) {
  const size_t large = ZnUtils::Platform::kLargeBlockMin / sizeof(uint32_t);
  for (size_t count : {size_t(1000), large - 1, large, 3 * large + 7}) {
    SCOPED_TRACE(count);
    ZnUtils::UninitializedVector<uint32_t> v(count);
    // The multiplier is odd, so its products modulo 2^32 differ for different indexes and a
    // shifted or misplaced element is noticed.
    for (size_t i = 0; i < count; ++i)
      v[i] = uint32_t(i * 2654435761u);
    if (count >= large) {
      // 2 << 20 is 2 MiB, the alignment expected from arrays that reach the large block size.
      EXPECT_EQ(reinterpret_cast<uintptr_t>(v.data()) % (uintptr_t(2) << 20), 0u);
    }
    v.resize(count + large); // moves into a new block
    ZnUtils::UninitializedVector<uint32_t> copy = v;
    // The copy drops from at least the large size to half the count. For the first three counts
    // this ends below the large size, for the last one above it. The source must keep its own
    // elements meanwhile.
    copy.resize(count / 2);
    copy.shrink_to_fit();
    for (size_t i = 0; i < count / 2; ++i)
      ASSERT_EQ(copy[i], uint32_t(i * 2654435761u)) << i;
    EXPECT_EQ(v[count - 1], uint32_t((count - 1) * 2654435761u));
  }
}
