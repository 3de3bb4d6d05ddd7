// Type definitions: array operations at the stride, defaults, load and store,
// incompatible types, visiting and memory accounting.

#include <cstring>
#include <vector>

#include "NorixLib/io/SimpleTextSerialization.h"
#include "NorixLib/model/conversion/IMemoryUsageCollector.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "TypesTestSupport.h"
#include "VirtualSlots.h"

using namespace Norix;
using namespace Norix::DataObjects;
using NorixTest::messageOf;

namespace {

// One counter serves every CountingOperators instance and keeps its value from one test to the
// next, so a test that reads it sets it to zero right before the calls it wants to count.
int g_tableCalls = 0;

// A trivial table over the first 4 bytes of a value, counting its calls.
class CountingOperators final : public TrivialTypeDefinition::ITypeOperators {
public:
    // Counted as well as written out, so a visit that fell back to serializing the value would
    // show up both in g_tableCalls and in the serializer's text.
    void serializeValue(const void* value, ISerializer& out) const override {
        ++g_tableCalls;
        out.serializeInt(*static_cast<const int32_t*>(value), 4);
    }
    void deserializeValue(void* value, IDeserializer& in) const override {
        *static_cast<int32_t*>(value) = int32_t(in.deserializeInt(4));
    }
    // Compares the leading int32 and nothing else: for the 12 and 16 byte shapes, bytes from
    // offset 4 on do not affect the result.
    bool areValuesEqual(const void* a, const void* b) const override {
        ++g_tableCalls;
        return *static_cast<const int32_t*>(a) == *static_cast<const int32_t*>(b);
    }
    UnderlyingValueKind getUnderlyingValueKind() const override { return UnderlyingValueKind::None; }
    // The empty set goes with the empty performOperation below: no operation is announced, so none
    // has to be carried out.
    Flags<TypeDefinition::Operation> getSupportedOperations() const override { return {}; }
    void performOperation(TypeDefinition::Operation, void*, const void*, const void*, const void*) const override {}
};

// Builds a definition directly around a fresh operator table instead of looking one up by name,
// which lets a test pick size and alignment freely. A null defaultValue means the default is all
// zero bytes; otherwise it must point to a value of the given size.
SharedPtr<TypeDefinition> trivial(const char16_t* name, uint64_t size, uint64_t alignment,
                                  const void* defaultValue = nullptr) {
    return makeSharedPtr<TrivialTypeDefinition>(String(name), size, alignment, makeAutoPtr<CountingOperators>(),
                                                defaultValue);
}

class DefinitionTest : public NorixTest::TypesTest {};

} // namespace

TEST_F(DefinitionTest, AllocValuesCopiesTheSourcePrefixAndDefaultsTheRest) {
    const SharedPtr<TypeDefinition> int32 = type(u"int32");
    // A count of zero gives null, not an empty block.
    EXPECT_EQ(int32->allocValues(0, nullptr), nullptr);
    const int32_t source[7] = {1, 2, 3, 4, 5, 6, 7};
    struct Case {
        int64_t sourceCount;
        std::vector<int32_t> expected;
    };
    // The first case copies 1 and 2 and fills the other three places with the default 0. The
    // second offers seven source values for five places: the copy has to stop at five, or it would
    // write past the end of the values.
    for (const Case& c : {Case{2, {1, 2, 0, 0, 0}}, Case{7, {1, 2, 3, 4, 5}}}) {
        auto* values = static_cast<int32_t*>(int32->allocValues(5, source, c.sourceCount, int64_t(8)));
        EXPECT_EQ(std::vector<int32_t>(values, values + 5), c.expected) << "sourceCount " << c.sourceCount;
        // The block is aligned to 16 bytes even though an int32 needs only 4.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(values) % 16, 0u);
        // Takes the same count as the allocation, since the values are destroyed along with the
        // release of their block.
        int32->disposeValues(values, 5);
    }
}

TEST_F(DefinitionTest, AllocValuesRefusesARoomWhoseBytesWrapAround) {
    // 2^60 + 1 values of 16 bytes would wrap to a 16-byte block.
    const SharedPtr<TypeDefinition> t = trivial(u"shape", 16, 8);
    // In 64 bits, (2^60 + 1) * 16 = 2^64 + 16 leaves 16, room for a single value. Without the
    // refusal, building the defaults would run far beyond that block.
    EXPECT_THROW(t->allocValues((int64_t(1) << 60) + 1, nullptr), BadAlloc);
}

TEST_F(DefinitionTest, BulkOperationsUseBlocksOnlyWhenTheStrideIsTheSize) {
    // 12 bytes at alignment 8 step by 16: value by value, padding untouched.
    // 16 bytes at alignment 8: one block fill and one block copy.
    struct Case {
        uint64_t size;
        uint64_t stride;
        bool paddingTouched;
    };
    for (const Case& c : {Case{12, 16, false}, Case{16, 16, true}}) {
        const SharedPtr<TypeDefinition> t = trivial(u"shape", c.size, 8);
        // The stride is the size rounded up to the alignment: 12 at alignment 8 becomes 16, while
        // 16 stays 16. Two values therefore fill the 32 byte buffers exactly.
        EXPECT_EQ(t->getStride(), c.stride);
        unsigned char buffer[32];
        // A nonzero pattern, so that a byte set to zero can be told from one never written.
        std::memset(buffer, 0xAB, sizeof buffer);
        t->constructDefaultValues(buffer, 2);
        // Byte 12 is the first padding byte of a 12 byte value but lies inside a 16 byte one. It
        // keeps 0xAB in the first case and becomes 0 in the second.
        EXPECT_EQ(buffer[12] == 0, c.paddingTouched) << "size " << c.size;
        unsigned char copy[32];
        // This pattern differs from both 0xAB and 0, the two things buffer[12] can hold here, so
        // equality at byte 12 can only come from a copy.
        std::memset(copy, 0xCD, sizeof copy);
        t->constructCopyValues(copy, 2, buffer);
        EXPECT_EQ(copy[12] == buffer[12], c.paddingTouched) << "size " << c.size;
        // Byte 16 starts the second value in both cases. It must match whichever way the copy was
        // made, which shows that the second value lands one stride after the first.
        EXPECT_EQ(copy[16], buffer[16]);
    }
}

TEST_F(DefinitionTest, DefaultValueTestsZeroBytesOrTheStoredDefault) {
    const SharedPtr<TypeDefinition> zero = trivial(u"zero", 4, 4);
    const int32_t seven = 7;
    const SharedPtr<TypeDefinition> withDefault = trivial(u"seven", 4, 4, &seven);
    const int32_t values[] = {0, 7, 1};
    EXPECT_TRUE(zero->isDefaultValue(&values[0]));
    EXPECT_FALSE(zero->isDefaultValue(&values[1]));
    // A stored default replaces the zero test instead of adding to it: 0 is no longer a default
    // once 7 is.
    EXPECT_FALSE(withDefault->isDefaultValue(&values[0]));
    EXPECT_TRUE(withDefault->isDefaultValue(&values[1]));
    int32_t made = 0;
    withDefault->constructDefaultValue(&made);
    EXPECT_EQ(made, 7);
    const float negativeZero = -0.0f;
    // Negative zero equals 0.0f as a number, but its sign bit is set. The test looks at bytes, so
    // the value does not count as default and its sign is not lost to code that skips defaults.
    EXPECT_FALSE(type(u"flt32")->isDefaultValue(&negativeZero));
}

TEST_F(DefinitionTest, LoadReportsWhetherTheDestinationChanged) {
    const SharedPtr<TypeDefinition> int32 = type(u"int32");
    int32_t destination = 5;
    const int32_t same = 5;
    const int32_t other = 9;
    // Loading 5 over 5 reports no change; loading 9 over 5 below reports one and writes it.
    EXPECT_FALSE(int32->loadValue(&destination, SourceVariableReference{int32.get(), &same}));
    EXPECT_TRUE(int32->loadValue(&destination, SourceVariableReference{int32.get(), &other}));
    EXPECT_EQ(destination, 9);

    const SharedPtr<TypeDefinition> string = type(u"string");
    String text(u"old");
    String moved(u"moved");
    // The third member of the reference permits the load to take the source's content. With false,
    // as in the next load, the source has to stay intact.
    EXPECT_TRUE(string->loadValue(&text, SourceVariableReference{string.get(), &moved, true}));
    EXPECT_EQ(text, String(u"moved"));
    EXPECT_NE(moved, String(u"moved")); // moved out, not copied
    String copied(u"copied");
    EXPECT_TRUE(string->loadValue(&text, SourceVariableReference{string.get(), &copied, false}));
    EXPECT_EQ(copied, String(u"copied"));
    String target;
    // The store runs the other way: the plain pointer is the source and the reference names the
    // destination.
    string->storeValue(&text, TargetVariableReference{string.get(), &target});
    EXPECT_EQ(target, String(u"copied"));
}

TEST_F(DefinitionTest, TransfersBetweenUnrelatedTypesNameBothTypes) {
    const SharedPtr<TypeDefinition> int32 = type(u"int32");
    const SharedPtr<TypeDefinition> flt32 = type(u"flt32");
    int32_t i = 0;
    const float f = 1;
    // The message names the source type first and the destination second, so int32 comes last for
    // this load and first for the store below.
    EXPECT_EQ(messageOf([&] { int32->loadValue(&i, SourceVariableReference{flt32.get(), &f}); }),
              "Value of type \"flt32\" cannot be assigned to value of type \"int32\".");
    EXPECT_EQ(messageOf([&] { int32->storeValue(&i, TargetVariableReference{flt32.get(), &i}); }),
              "Value of type \"int32\" cannot be assigned to value of type \"flt32\".");
    // Missing types are printed as (null) without quotes, so the message can be built even when
    // neither side has a type.
    EXPECT_EQ(messageOf([] { TypeDefinition::throwIncompatibleTypesException(nullptr, nullptr); }),
              "Value of type (null) cannot be assigned to value of type (null).");
}

TEST_F(DefinitionTest, PlainValuesBoxIntoAndOutOfObjectValues) {
    const auto int32 = type(u"int32");
    const auto object = type(u"object");
    // Stops the test here if a lookup failed, because both pointers are dereferenced below.
    ASSERT_TRUE(int32 && object);
    const int32_t seven = 7;
    ValueObject boxed;
    // Storing into an object wraps the value together with its type, which is what the later load
    // checks before it unwraps the 7.
    int32->storeValue(&seven, TargetVariableReference{object.get(), &boxed});
    EXPECT_EQ(boxed.getType(), int32);
    int32_t out = 0;
    EXPECT_TRUE(int32->loadValue(&out, SourceVariableReference{object.get(), &boxed, false}));
    EXPECT_EQ(out, 7);
    EXPECT_FALSE(int32->loadValue(&out, SourceVariableReference{object.get(), &boxed, false})) << "an equal value";

    // A boxed value of another type, and a plain one, are refused by name.
    const String word(u"word");
    const ValueObject text(SourceVariableReference{type(u"string").get(), &word, false});
    // The message speaks of "string", the type inside the box, and not of "object", the type of
    // the reference. It is therefore the same text as for the plain string below.
    EXPECT_EQ(messageOf([&] { int32->loadValue(&out, SourceVariableReference{object.get(), &text, false}); }),
              "Value of type \"string\" cannot be assigned to value of type \"int32\".");
    EXPECT_EQ(messageOf([&] { int32->loadValue(&out, SourceVariableReference{type(u"string").get(), &word, false}); }),
              "Value of type \"string\" cannot be assigned to value of type \"int32\".");
    // Neither refused load wrote to the destination.
    EXPECT_EQ(out, 7);
}

TEST_F(DefinitionTest, SameAddressesAndEmptyVisitableTypesSkipTheTable) {
    const SharedPtr<TypeDefinition> t = trivial(u"counted", 4, 4);
    int32_t values[3] = {1, 2, 3};
    g_tableCalls = 0;
    // Identical addresses settle the answer without comparing any element.
    EXPECT_TRUE(t->areValuesEqual(values, values, 3));
    EXPECT_EQ(g_tableCalls, 0);
    int32_t others[3] = {1, 2, 4};
    EXPECT_FALSE(t->areValuesEqual(values, others, 3));
    // The elements are compared one by one, one table call each: 1 with 1, 2 with 2, then 3 with
    // 4, which ends in false.
    EXPECT_EQ(g_tableCalls, 3);
    g_tableCalls = 0;
    SimpleTextSerializer out;
    // The type has no entity references to visit, so the call returns without asking the table and
    // without writing to the serializer.
    t->visitValue(values, TypeDefinition::VisitableType::EntityReference, out);
    EXPECT_EQ(g_tableCalls, 0);
    EXPECT_TRUE(out.getResult().isEmpty());
    EXPECT_TRUE(type(u"string")->getVisitableTypes().isEmpty());
}

TEST_F(DefinitionTest, MemoryIsReportedAsOneBlockNamedByTheType) {
    struct Collector final : IMemoryUsageCollector {
        std::vector<std::pair<uint64_t, const Polymorphic*>> blocks;
        int nested = 0;
        // Records each block and then runs the optional callback, through which a type reports
        // what lies inside the block. Skipping the callback would lose those nested reports.
        void reportMemory(const void*, uint64_t bytes, const Polymorphic* naming, Function<void()> inner) override {
            blocks.emplace_back(bytes, naming);
            if (inner) {
                ++nested;
                inner();
            }
        }
        void addMemory(uint64_t) override {}
        void reportUnusedMemory(uint64_t) override {}
    } collector;
    const SharedPtr<TypeDefinition> shape = trivial(u"shape", 12, 8);
    unsigned char buffer[48] = {};
    shape->collectMemoryUsage(buffer, 3, collector);
    String text;
    type(u"string")->collectMemoryUsage(&text, collector);
    // Checked with ASSERT because the lines below index both entries. A count of two also shows
    // that the empty string reported no further block from its callback.
    ASSERT_EQ(collector.blocks.size(), 2u);
    // Three values at stride 16 give 48 bytes, not 3 * 12 = 36: padding counts as used memory. The
    // naming object is the definition itself, compared by address.
    EXPECT_EQ(collector.blocks[0], std::make_pair(uint64_t(48), static_cast<const Polymorphic*>(shape.get())));
    EXPECT_EQ(collector.blocks[1].first, sizeof(String));
    // Only the string passes a callback; the trivial shape has nothing nested to report.
    EXPECT_EQ(collector.nested, 1);
}

TEST_F(DefinitionTest, NamesAreSanitized) {
    // Spaces turn into underscores while angle brackets stay, and an empty name is replaced by
    // BLANK, so a definition does not end up nameless.
    EXPECT_EQ(trivial(u"my type<a b>", 4, 4)->getName(), String(u"my_type<a_b>"));
    EXPECT_EQ(trivial(u"", 4, 4)->getName(), String(u"BLANK"));
}

// The enumerations of the type definitions, value by value.
TEST_F(DefinitionTest, EnumerationValuesRowByRow) {
    struct Row {
        const char* name;
        int32_t value;
        int32_t expected;
    };
    // The numbers are written out so that inserting or reordering an enumerator fails here. The
    // Operation values 1, 2, 4 and 8 are separate bits, which lets a Flags set hold several at
    // once.
    const Row rows[] = {
        {"TypeKind::Value", int32_t(TypeKind::Value), 0},
        {"TypeKind::Enumeration", int32_t(TypeKind::Enumeration), 1},
        {"TypeKind::EntityReference", int32_t(TypeKind::EntityReference), 2},
        {"TypeKind::Object", int32_t(TypeKind::Object), 3},
        {"TypeKind::List", int32_t(TypeKind::List), 4},
        {"TypeKind::Group", int32_t(TypeKind::Group), 1000},
        {"UnderlyingValueKind::None", int32_t(UnderlyingValueKind::None), 0},
        {"UnderlyingValueKind::ValueObject", int32_t(UnderlyingValueKind::ValueObject), 1},
        {"UnderlyingValueKind::ObjectDeclaration", int32_t(UnderlyingValueKind::ObjectDeclaration), 2},
        {"UnderlyingValueKind::List", int32_t(UnderlyingValueKind::List), 3},
        {"Operation::Min", int32_t(TypeDefinition::Operation::Min), 1},
        {"Operation::Max", int32_t(TypeDefinition::Operation::Max), 2},
        {"Operation::Less", int32_t(TypeDefinition::Operation::Less), 4},
        {"Operation::Lerp", int32_t(TypeDefinition::Operation::Lerp), 8},
        {"VisitableType::EntityReference", int32_t(TypeDefinition::VisitableType::EntityReference), 1},
        {"RegistrationKind::ValueType", int32_t(TypeDatabase::RegistrationKind::ValueType), 0},
        {"RegistrationKind::DeclaredObject", int32_t(TypeDatabase::RegistrationKind::DeclaredObject), 1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.value, row.expected) << row.name;
    }
    // Fixes the storage size of both enumerations at compile time, so a changed underlying type
    // stops the build instead of failing a run.
    static_assert(sizeof(TypeKind) == 4 && sizeof(UnderlyingValueKind) == 4);
}

using NorixTest::slotOf;

// The virtual operations of type definitions and their operator tables, in
// slot order.
TEST(DefinitionSlots, TheVirtualOperationsInSlotOrder) {
    using TD = TypeDefinition;
    using Trivial = TrivialTypeDefinition::ITypeOperators;
    using Nontrivial = NontrivialTypeDefinition::ITypeOperators;
    struct Row {
        const char* name;
        int32_t slot;
        int32_t expected;
    };
    // A virtual function inserted among the others shifts the slots after it, and each shifted row
    // fails. The casts choose one overload of a name, since the address of an overloaded function
    // is ambiguous without them. The Nontrivial rows start at 7, directly after the six slots
    // taken through Trivial.
    const Row rows[] = {
        {"getKind", slotOf(&TD::getKind), 1},
        {"getUnderlyingValueKind", slotOf(&TD::getUnderlyingValueKind), 2},
        {"canCastTo", slotOf(&TD::canCastTo), 3},
        {"constructDefaultValue", slotOf(&TD::constructDefaultValue), 4},
        {"constructCopyValue", slotOf(&TD::constructCopyValue), 5},
        {"destructValue", slotOf(&TD::destructValue), 6},
        {"areValuesEqual (count)",
         slotOf(static_cast<bool (TD::*)(const void*, const void*, int64_t) const>(&TD::areValuesEqual)), 7},
        {"areValuesEqual", slotOf(static_cast<bool (TD::*)(const void*, const void*) const>(&TD::areValuesEqual)), 8},
        {"copyValue", slotOf(&TD::copyValue), 9},
        {"moveValue", slotOf(&TD::moveValue), 10},
        {"constructDefaultValues", slotOf(&TD::constructDefaultValues), 11},
        {"constructCopyValues", slotOf(&TD::constructCopyValues), 12},
        {"destructValues", slotOf(&TD::destructValues), 13},
        {"loadValue", slotOf(&TD::loadValue), 14},
        {"storeValue", slotOf(&TD::storeValue), 15},
        {"getSupportedOperations", slotOf(&TD::getSupportedOperations), 16},
        {"performBinaryOperation", slotOf(&TD::performBinaryOperation), 17},
        {"performTernaryOperation", slotOf(&TD::performTernaryOperation), 18},
        {"isDefaultValue", slotOf(&TD::isDefaultValue), 19},
        {"serializeValue", slotOf(&TD::serializeValue), 20},
        {"deserializeValue", slotOf(&TD::deserializeValue), 21},
        {"visitValue", slotOf(&TD::visitValue), 22},
        {"mutateValue", slotOf(&TD::mutateValue), 23},
        {"collectMemoryUsage (count)",
         slotOf(static_cast<void (TD::*)(const void*, int64_t, IMemoryUsageCollector&) const>(&TD::collectMemoryUsage)),
         24},
        {"collectMemoryUsage",
         slotOf(static_cast<void (TD::*)(const void*, IMemoryUsageCollector&) const>(&TD::collectMemoryUsage)), 25},
        {"operators serializeValue", slotOf(&Trivial::serializeValue), 1},
        {"operators deserializeValue", slotOf(&Trivial::deserializeValue), 2},
        {"operators areValuesEqual", slotOf(&Trivial::areValuesEqual), 3},
        {"operators getUnderlyingValueKind", slotOf(&Trivial::getUnderlyingValueKind), 4},
        {"operators getSupportedOperations", slotOf(&Trivial::getSupportedOperations), 5},
        {"operators performOperation", slotOf(&Trivial::performOperation), 6},
        {"operators constructDefaultValue", slotOf(&Nontrivial::constructDefaultValue), 7},
        {"operators constructCopyValue", slotOf(&Nontrivial::constructCopyValue), 8},
        {"operators destructValue", slotOf(&Nontrivial::destructValue), 9},
        {"operators copyValue", slotOf(&Nontrivial::copyValue), 10},
        {"operators moveValue", slotOf(&Nontrivial::moveValue), 11},
        {"operators collectMemoryUsage", slotOf(&Nontrivial::collectMemoryUsage), 12},
    };
    for (const Row& row : rows) {
        // EXPECT lets the loop go on after a mismatch, so one run lists every displaced function
        // by name.
        EXPECT_EQ(row.slot, row.expected) << row.name;
    }
}
