// Core templates: shared and weak ownership, Function, Optional, Expected,
// Variant, Stack (heap and hybrid), Array, FlatMap/FlatSet, Flags, enum names.

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "NorixLib/base/Array.h"
#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Flags.h"
#include "NorixLib/base/FlatMap.h"
#include "NorixLib/base/FlatSet.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/base/Variant.h"
#include "NorixLib/common/EnumNames.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/string/String.h"

using namespace Norix;

namespace {

// Counts live instances so destruction can be observed.
struct Tracked : Polymorphic {
    // A plain int is enough even for the racing test: each round destroys its one object on a
    // single thread, and the joins come before the next use.
    static inline int alive = 0;
    int value;
    explicit Tracked(int v = 0) : value(v) { ++alive; }
    // Copies and moves count as new instances, because a moved-from object is still destroyed and
    // lowers the count. Assignment creates nothing and leaves it alone.
    Tracked(const Tracked& other) : Polymorphic(), value(other.value) { ++alive; }
    Tracked(Tracked&& other) noexcept : Polymorphic(), value(other.value) { ++alive; }
    Tracked& operator=(const Tracked&) = default;
    Tracked& operator=(Tracked&&) = default;
    ~Tracked() override { --alive; }
    bool operator==(const Tracked& other) const { return value == other.value; }
};

// Lets makeSharedPtr fail after it has obtained memory but before an object exists.
struct Throwing {
    Throwing() { throw std::runtime_error("constructor"); }
};

struct Self : EnableSharedFromThis<Self> {
    int value = 5;
};

// The process-wide number of allocations so far. It does not fall on a free, so tests compare two
// readings.
int64_t allocations() {
    return getNorixMemoryStats().allocationCount;
}

int plainTwice(int x) {
    return 2 * x;
}

} // namespace

TEST(SharedPtr, MakeSharedAllocatesOnceAndCountsReferences) {
    const int64_t before = allocations();
    SharedPtr<Tracked> a = makeSharedPtr<Tracked>(3);
    // Object and control block share a single allocation.
    EXPECT_EQ(allocations() - before, 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a.get()) % 16, 0u);
    SharedPtr<Tracked> b = a;
    EXPECT_EQ(a.useCount(), 2);
    SharedPtr<Polymorphic> base = b;
    EXPECT_EQ(a.useCount(), 3);
    a.reset();
    b.reset();
    EXPECT_EQ(Tracked::alive, 1);
    // The last reference has the base type, yet the whole Tracked must be destroyed and counted.
    base.reset();
    EXPECT_EQ(Tracked::alive, 0);
}

TEST(SharedPtr, WeakCountAlsoCountsEveryStrongReference) {
    // The layout the libraries share: object pointer, then control block.
    const auto blockOf = [](const auto& pointer) {
        // Reads the second pointer-sized word of the SharedPtr object itself; a change to its
        // member order would break this helper.
        return reinterpret_cast<Detail::ControlBlockBase* const*>(&pointer)[1];
    };
    SharedPtr<Tracked> a = makeSharedPtr<Tracked>(5);
    const Detail::ControlBlockBase* block = blockOf(a);
    EXPECT_EQ(block->strongCount(), 1);
    EXPECT_EQ(block->weakCount(), 1);
    SharedPtr<Tracked> b = a;
    SharedPtr<Polymorphic> c = b;
    WeakPtr<Tracked> weak = a;
    // Each strong reference also adds one to the weak count: a, b and c make 3 strong, and the
    // WeakPtr brings the weak count to 4. The successful lock below raises both by one.
    EXPECT_EQ(block->strongCount(), 3);
    EXPECT_EQ(block->weakCount(), 4);
    SharedPtr<Tracked> locked = weak.lock();
    EXPECT_EQ(block->strongCount(), 4);
    EXPECT_EQ(block->weakCount(), 5);
    locked.reset();
    b.reset();
    EXPECT_EQ(block->strongCount(), 2);
    EXPECT_EQ(block->weakCount(), 3);
    // Dropping the last strong references destroys the object, but the raw block pointer stays
    // readable for the final check because weak still holds the control block.
    a.reset();
    c.reset();
    EXPECT_EQ(Tracked::alive, 0);
    EXPECT_EQ(block->weakCount(), 1); // only the WeakPtr keeps the block
}

TEST(SharedPtr, WeakOutlivesStrong) {
    const int64_t freesBefore = getNorixMemoryStats().freeCount;
    WeakPtr<Tracked> weak;
    {
        SharedPtr<Tracked> strong = makeSharedPtr<Tracked>(1);
        weak = strong;
        // The temporary from lock() dies at the end of this statement, so strong is again the only
        // owner when the scope closes.
        EXPECT_EQ(weak.lock()->value, 1);
    }
    EXPECT_EQ(Tracked::alive, 0);  // disposed with the last strong reference
    EXPECT_FALSE(weak.lock());
    EXPECT_EQ(getNorixMemoryStats().freeCount, freesBefore);  // the block lives on
    // The shared allocation can be freed only now, when the last weak reference goes, although the
    // object in it was destroyed earlier.
    weak.reset();
    EXPECT_EQ(getNorixMemoryStats().freeCount, freesBefore + 1);
}

TEST(SharedPtr, ConstructorFailureFreesTheBlock) {
    const MemoryStats before = getNorixMemoryStats();
    EXPECT_THROW(makeSharedPtr<Throwing>(), std::runtime_error);
    const MemoryStats after = getNorixMemoryStats();
    EXPECT_EQ(after.allocatedMemory, before.allocatedMemory);
    // Equal differences show that the block taken for the object was given back while the
    // exception passed through.
    EXPECT_EQ(after.freeCount - before.freeCount, after.allocationCount - before.allocationCount);
}

TEST(SharedPtr, AdoptsWithDeleterAndFillsSharedFromThis) {
    int deleted = 0;
    {
        // The capture of deleted by reference lets the test see that the deleter runs exactly
        // once, at the end of the scope.
        SharedPtr<int> adopted(new int(4), [&](int* p) {
            ++deleted;
            delete p;
        });
        EXPECT_EQ(*adopted, 4);
    }
    EXPECT_EQ(deleted, 1);
    SharedPtr<Self> made = makeSharedPtr<Self>();
    EXPECT_EQ(made->sharedFromThis().get(), made.get());
    // Still 1, since the temporary from sharedFromThis() is gone and the object's link to itself
    // does not count as an owner. A strong link would keep the object alive forever.
    EXPECT_EQ(made.useCount(), 1);
    // Adopting a raw pointer must set up that link as well, not just makeSharedPtr.
    SharedPtr<Self> adopted(new Self());
    EXPECT_EQ(adopted->sharedFromThis().get(), adopted.get());
    SharedPtr<Tracked> fromAuto(AutoPtr<Tracked>(new Tracked(9)));
    EXPECT_EQ(fromAuto->value, 9);
}

TEST(SharedPtr, LockRacesWithTheLastRelease) {
    for (int round = 0; round < 200; ++round) {
        SharedPtr<Tracked> strong = makeSharedPtr<Tracked>(round);
        WeakPtr<Tracked> weak = strong;
        std::atomic<bool> go{false};
        std::atomic<int> bad{0};
        auto locker = [&] {
            // Both threads spin until go is set, so that their locks overlap the reset below as
            // closely as possible.
            while (!go.load()) {
            }
            for (int i = 0; i < 50; ++i) {
                SharedPtr<Tracked> locked = weak.lock();
                // A lock may come too late and return empty, which is fine. When it succeeds, the
                // object must be intact and hold this round's value.
                if (locked && locked->value != round) {
                    ++bad;
                }
            }
        };
        std::thread a(locker);
        std::thread b(locker);
        go = true;
        // If a locker holds a reference at this moment, the object is destroyed on that thread
        // when its copy goes, not here.
        strong.reset();
        a.join();
        b.join();
        EXPECT_EQ(bad.load(), 0);
        // After the joins no strong reference can be left, so the lock has to fail whoever
        // released last.
        EXPECT_FALSE(weak.lock());
    }
    EXPECT_EQ(Tracked::alive, 0);
}

TEST(Function, CopiesShareOneCallable) {
    int calls = 0;
    // The state lives in the callable and the lambda is mutable, so the returned numbers tell
    // whether copies share one object. Separate copies would each return 1.
    Function<int()> original([counter = 0, &calls]() mutable {
        ++calls;
        return ++counter;
    });
    const Function<int()> a = original;
    const Function<int()> b = original;
    const Function<int()> c = a;
    EXPECT_EQ(a.callableObject(), c.callableObject());
    EXPECT_EQ(a(), 1);
    EXPECT_EQ(b(), 2);
    EXPECT_EQ(c(), 3);  // the captured counter is shared, not copied
    EXPECT_EQ(calls, 3);
}

TEST(Function, PlainPointersDoNotAllocate) {
    const int64_t before = allocations();
    const Function<int(int)> f(&plainTwice);
    // A lambda without captures converts to a function pointer, so it needs no allocated callable
    // either.
    const Function<int(int)> g([](int x) { return x + 1; });
    EXPECT_EQ(allocations(), before);
    EXPECT_EQ(f(4), 8);
    EXPECT_EQ(g(4), 5);
    EXPECT_FALSE(Function<void()>());
    EXPECT_TRUE(f);
    Function<int(int)> moved = std::move(const_cast<Function<int(int)>&>(f));
    EXPECT_EQ(moved(1), 2);
}

TEST(Function, MoveTakesTheCallableAndCopiesThePlainPointer) {
    Function<int(int)> source(&plainTwice);
    Function<int(int)> constructed(std::move(source));
    EXPECT_EQ(constructed(3), 6);
    ASSERT_TRUE(source);  // moved-from, still holds the plain pointer
    EXPECT_EQ(source(5), 10);

    int base = 100;
    Function<int(int)> assigned([&base](int x) { return base + x; });
    // The plain pointer replaces a shared callable. callableObject() is null afterwards because a
    // plain function has no object behind it, and the call gives 2 * 2 = 4 instead of 100 + 2.
    assigned = std::move(source);
    EXPECT_EQ(assigned.callableObject(), nullptr);  // the old callable is released
    EXPECT_EQ(assigned(2), 4);
    ASSERT_TRUE(source);
    EXPECT_EQ(source(7), 14);

    // A shared callable moves: the source is left empty.
    Function<int(int)> capturing([&base](int x) { return base + x; });
    // Unlike a plain pointer, the shared callable changes hands, so capturing must test false
    // while taken still computes 100 + 1.
    Function<int(int)> taken(std::move(capturing));
    EXPECT_FALSE(capturing);
    EXPECT_EQ(taken(1), 101);
}

TEST(Function, InvokeCatchingKeepsTheFirstException) {
    int n = 0;
    const Function<void()> failing([&n] { throw std::runtime_error(std::to_string(++n)); });
    std::exception_ptr first;
    EXPECT_FALSE(failing.invokeCatching(first));
    // The callable runs again and throws "2", but first is already set and keeps "1".
    EXPECT_FALSE(failing.invokeCatching(first));
    try {
        std::rethrow_exception(first);
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "1");
    }
    // The result reports this call alone: it is true although first still holds an earlier
    // exception.
    EXPECT_TRUE(Function<void()>([] {}).invokeCatching(first));
}

TEST(Optional, AccessAssignmentAndEquality) {
    Optional<Tracked> empty;
    try {
        (void)*empty;
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "bad_optional_access");
    }
    Optional<int> five = 5;
    EXPECT_TRUE(five == 5);
    EXPECT_FALSE(five == 4);
    // An empty Optional is not equal to a value, not even to the default one.
    EXPECT_FALSE(Optional<int>() == 0);
    {
        Optional<Tracked> a(Tracked(1));
        Optional<Tracked> b;
        b = a;  // only the source engaged: constructed
        EXPECT_EQ(b->value, 1);
        a = Optional<Tracked>();  // only the target engaged: reset
        EXPECT_FALSE(a.hasValue());
        // Resetting a destroyed its object, so the one instance left is the copy in b.
        EXPECT_EQ(Tracked::alive, 1);
    }
    EXPECT_EQ(Tracked::alive, 0);
    EXPECT_EQ(Optional<int>().valueOr(7), 7);
}

TEST(Expected, HoldsValueOrError) {
    Expected<int, String> good = 3;
    ASSERT_TRUE(good);
    EXPECT_EQ(*good, 3);
    Expected<int, String> bad = Unexpected(String(u"broken"));
    ASSERT_FALSE(bad.hasValue());
    EXPECT_EQ(bad.error(), String(u"broken"));
    {
        Expected<Tracked, String> value = Tracked(2);
        Expected<Tracked, String> copy = value;
        EXPECT_EQ(copy->value, 2);
        // Going from value to error must destroy the held Tracked; the one still alive belongs to
        // value.
        copy = Expected<Tracked, String>(Unexpected(String(u"e")));
        EXPECT_EQ(Tracked::alive, 1);
    }
    EXPECT_EQ(Tracked::alive, 0);
    // An Expected whose value carries no information, only success.
    const Expected<std::true_type, String> done{std::true_type()};
    EXPECT_TRUE(done);
}

TEST(Variant, HoldsOneAlternativeAndStopsOnABrokenIndex) {
    using V = Variant<int, String, Tracked>;
    V v = String(u"text");
    EXPECT_TRUE(v.is<String>());
    // The visitor is generic, and the size it returns proves that it was called with the String
    // alternative.
    EXPECT_EQ(v.visit([](auto& x) { return int(sizeof(x)); }), int(sizeof(String)));
    V moved = std::move(v);
    // Moving from a Variant leaves it with no alternative at all, not with a moved-from String.
    EXPECT_TRUE(v.isEmpty());
    EXPECT_EQ(moved.get<String>(), String(u"text"));
    moved = Tracked(4);
    EXPECT_EQ(Tracked::alive, 1);
    moved.reset();
    EXPECT_EQ(Tracked::alive, 0);
    V broken = 1;
    // Three alternatives have the indices 0 to 2, so 9 matches none. Visiting, moving from and
    // resetting such a Variant must each throw, with a message of its own.
    broken.setRawIndexForTesting(9);
    try {
        broken.visit([](auto&) { return 0; });
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "NORIX_STOP @ utility/Variant(165)");
    }
    try {
        V target(std::move(broken));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "NORIX_STOP @ utility/Variant(166)");
    }
    try {
        broken.reset();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "NORIX_STOP @ utility/Variant(170)");
    }
    // Puts a valid state back before the scope ends, so that the destructor does not meet the
    // broken index. Nothing leaks, as the held int needs no cleanup.
    broken.setRawIndexForTesting(V::EMPTY);
}

TEST(Stack, GrowthSequenceAndAllocations) {
    Stack<int> stack;
    const int64_t before = allocations();
    std::vector<int> capacities;
    for (int i = 0; i < 10; ++i) {
        stack.add(i);
        // Notes a capacity only when it changes, which gives one entry per growth step.
        if (capacities.empty() || capacities.back() != stack.capacity()) {
            capacities.push_back(stack.capacity());
        }
    }
    // Each step adds half the capacity, rounded down, but at least one: 1 to 2, 2 to 3, 4 to 6,
    // then 9 + 4 = 13. Every step takes a new block, hence seven allocations.
    EXPECT_EQ(capacities, (std::vector<int>{1, 2, 3, 4, 6, 9, 13}));
    EXPECT_EQ(allocations() - before, 7);
    EXPECT_EQ(stack.size(), 10);
    EXPECT_EQ(stack[9], 9);
}

TEST(Stack, SetCapacityZeroDestroysEverything) {
    Stack<Tracked> stack;
    for (int i = 0; i < 5; ++i) {
        stack.emplace(i);
    }
    EXPECT_EQ(Tracked::alive, 5);
    // Shrinking below the size destroys the elements that no longer fit; zero also gives up the
    // storage, so data() becomes null.
    stack.setCapacity(0);
    EXPECT_EQ(Tracked::alive, 0);
    EXPECT_EQ(stack.data(), nullptr);
    EXPECT_EQ(stack.capacity(), 0);
}

TEST(Stack, InsertAssignAndSelfAppend) {
    Stack<int> stack{1, 2, 4};
    // The first argument is the index: 3 goes before the 4, 0 goes to the front, and index 5
    // equals the size by then, so it appends.
    stack.insert(2, 3);
    stack.insert(0, 0);
    stack.insert(5, 5);
    EXPECT_EQ(stack, (Stack<int>{0, 1, 2, 3, 4, 5}));
    const int values[] = {7, 8};
    stack.assign(values, values + 2);
    EXPECT_EQ(stack, (Stack<int>{7, 8}));
    Stack<String> strings;
    strings.add(String(u"a"));
    // Capacity starts at 1 and grows as in the sequence above, so four of these five adds must
    // move the storage that holds their own argument.
    for (int i = 0; i < 5; ++i) {
        strings.add(strings[0]);  // the argument lives in the storage that moves
    }
    for (const String& s : strings) {
        EXPECT_EQ(s, String(u"a"));
    }
    // Inserting at the end keeps the element that was last.
    strings.insert(strings.size(), String(u"b"));
    EXPECT_EQ(strings[strings.size() - 2], String(u"a"));
    EXPECT_EQ(strings.back(), String(u"b"));
    stack.removeAt(0);
    EXPECT_EQ(stack, (Stack<int>{8}));
}

TEST(Stack, HybridStorageStaysInsideUpToN) {
    Stack<int, HybridAllocator<int, 3>> stack;
    // The inline buffer is part of the Stack object, so an address within the object's own bytes
    // means that no heap block is in use.
    const auto* inside = reinterpret_cast<const unsigned char*>(&stack);
    auto isInside = [&] {
        const auto* data = reinterpret_cast<const unsigned char*>(stack.data());
        return data >= inside && data < inside + sizeof stack;
    };
    const int64_t before = allocations();
    stack.add(1);
    stack.add(2);
    stack.add(3);
    EXPECT_TRUE(isInside());
    EXPECT_EQ(allocations(), before);
    // A fourth element exceeds the three inline slots and moves everything to the heap.
    stack.add(4);
    EXPECT_FALSE(isInside());
    stack.pop();
    // With three elements left, a capacity of 3 brings them back into the object; pop alone is not
    // what the test relies on for that.
    stack.setCapacity(3);
    EXPECT_TRUE(isInside());
    EXPECT_EQ(stack, (Stack<int, HybridAllocator<int, 3>>{1, 2, 3}));
    // Inline elements cannot be handed over by swapping a pointer, so they must be moved one by
    // one into the new object.
    Stack<int, HybridAllocator<int, 3>> moved = std::move(stack);
    EXPECT_EQ(moved.size(), 3);
    EXPECT_EQ(moved[2], 3);
}

TEST(Array, ResizeKeepsOrDropsContents) {
    Array<int> array(3);
    for (int i = 0; i < 3; ++i) {
        array[i] = i + 1;
    }
    array.resize(5, true);
    EXPECT_EQ(array.size(), 5);
    EXPECT_EQ(array[2], 3);
    // Without the flag the old values need not survive, so only the size is checked.
    array.resize(2, false);
    EXPECT_EQ(array.size(), 2);
    array.resize(0, true);
    EXPECT_EQ(array.data(), nullptr);
}

TEST(FlatMap, InsertFindAssign) {
    FlatMap<String, int> map;
    EXPECT_NE(map.insert(String(u"b"), 2), nullptr);
    EXPECT_NE(map.insert(String(u"a"), 1), nullptr);
    EXPECT_NE(map.insert(String(u"c"), 3), nullptr);
    // A key that is already present gives null and keeps its old value 2; the insertOrAssign below
    // is the call that replaces it.
    EXPECT_EQ(map.insert(String(u"b"), 20), nullptr);
    // Looks up with a StringView, so no String has to be built for the key.
    EXPECT_EQ(map.find(StringView(u"b"))->second, 2);
    map.insertOrAssign(String(u"b"), 22);
    EXPECT_EQ(map.find(StringView(u"b"))->second, 22);
    // The missing key is created first and then added to.
    map[String(u"d")] += 4;
    std::u16string keys;
    for (const auto& [key, value] : map) {
        keys += std::u16string(key.begin(), key.end());
    }
    // Inserted as b, a, c, d but visited in key order.
    EXPECT_EQ(keys, u"abcd");
    EXPECT_FALSE(map.contains(StringView(u"x")));
    EXPECT_TRUE(map.erase(StringView(u"a")));
    EXPECT_EQ(map.size(), 3);
    FlatSet<int> set;
    for (int v : {5, 1, 3, 1}) {
        set.insert(v);
    }
    // The second 1 is dropped, leaving 1, 3, 5 in sorted order, so index 0 is the smallest.
    EXPECT_EQ(set.size(), 3);
    EXPECT_EQ(set[0], 1);
    EXPECT_TRUE(set.contains(3));
}

TEST(Flags, CombineAndTest) {
    enum class Bits : uint8_t { A = 1, B = 2, C = 4 };
    Flags<Bits> flags = Flags<Bits>(Bits::A) | Bits::C;
    EXPECT_TRUE(flags.has(Bits::A));
    EXPECT_FALSE(flags.has(Bits::B));
    // A | C is 1 + 4 = 5; clearing A leaves 4.
    flags.set(Bits::A, false);
    EXPECT_EQ(flags.raw(), 4);
}

TEST(EnumNames, FirstMatchWinsAndNamesIgnoreCase) {
    // Two names share the value 1. Going to text, the earlier entry wins, so the order of a table
    // matters; both names could still be used for reading.
    const GenericEnumItem items[] = {{0, u"zero"}, {1, u"one"}, {1, u"uno"}, {2, u"two"}};
    const ArrayView<const GenericEnumItem> table(items, 4);
    EXPECT_EQ(*Detail::toString(1, table), StringView(u"one"));
    EXPECT_FALSE(Detail::toString(9, table).hasValue());
    EXPECT_EQ(Detail::fromString(u"TWO", table), Optional<int64_t>(2));
    EXPECT_FALSE(Detail::fromString(u"three", table).hasValue());
}

TEST(AutoPtr, DeletesOnResetAndDestruction) {
    {
        AutoPtr<Tracked> owner(new Tracked(1));
        // The second object exists before the first is deleted, and one instance is left
        // afterwards.
        owner.reset(new Tracked(2));
        EXPECT_EQ(Tracked::alive, 1);
        AutoPtr<Tracked> other = std::move(owner);
        // The move must empty the source, or both owners would delete the same object.
        EXPECT_FALSE(owner);
    }
    EXPECT_EQ(Tracked::alive, 0);
}
