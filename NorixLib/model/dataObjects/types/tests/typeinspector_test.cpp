// The type inspector's report order and the signatures built from it:
// named values, lists with one element, enumerations, entity references,
// filtered properties and a type that contains itself.

#include <vector>

#include "NorixLib/model/EntityClassInfo.h"
#include "NorixLib/testing/TestEntities.h"
#include "NorixLib/model/dataObjects/types/EntityReferenceTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/EnumTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/ListTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeInspector.h"
#include "NorixLib/model/dataObjects/types/TypeSignatureBuilder.h"
#include "NorixLib/testing/SampleValueType.h"
#include "TypesTestSupport.h"
#include "VirtualSlots.h"

using namespace Norix;
using namespace Norix::DataObjects;
using NorixTest::utf8;

namespace Norix::Render {
enum class Mode : int32_t { Off = 0, On = 1 };
}

namespace {

const GenericEnumItem kModeItems[] = {{0, StringView(u"Off")}, {1, StringView(u"On")}};
const EnumTypeInfo kModeInfo{TypeIndex::of<Render::Mode>(), 4, 0};

class InspectedEntity : public NorixTest::SimpleEntity<InspectedEntity> {};

// Records every callback as a short token.
class Recorder : public TypeInspector {
public:
    std::vector<std::string> events;
    const char* skipped = nullptr;

    bool shouldInspectProperty(TypeIndex, const char* name, const void*) override {
        const bool inspect = skipped == nullptr || name == nullptr || std::string(name) != skipped;
        events.push_back(std::string("should ") + (name ? std::string(name) : "-"));
        return inspect;
    }
    void enterProperty(const char* name) override { events.push_back("enter " + std::string(name)); }
    void leaveProperty(const char* name) override { events.push_back("leave " + std::string(name)); }
    void enterGroup() override { events.push_back("group"); }
    void leaveGroup() override { events.push_back("/group"); }
    void enterList() override { events.push_back("list"); }
    void leaveList() override { events.push_back("/list"); }
    void inspectInt(int32_t width) override { events.push_back("int" + std::to_string(width)); }
    void inspectFloat(int32_t width) override { events.push_back("float" + std::to_string(width)); }
    void inspectString(String&) override { events.push_back("string"); }
    void inspectEnum(ArrayView<const GenericEnumItem> items, const EnumTypeInfo&) override {
        events.push_back("enum " + std::to_string(items.size()));
    }
    void inspectEntityReference(const EntityReferenceTypeInfo& info) override {
        events.push_back("entity " + utf8(info.generateTypeName()));
    }
};

// A value that holds a list of values of its own type.
struct NodeValue {
    ListObject children;
};
class NodeOperators final : public NontrivialTypeDefinition::ITypeOperators {
public:
    mutable const TypeDefinition* self = nullptr;
    void serializeValue(const void*, ISerializer&) const override {}
    void deserializeValue(void* value, IDeserializer& in) const override {
        in.enterGroup("children");
        ListObject children(self->sharedFromThis(), true);
        children.deserialize(in);
        static_cast<NodeValue*>(value)->children = std::move(children);
        in.exitGroup("children", Norix::Detail::SerializerBase::GroupType::Group);
    }
    bool areValuesEqual(const void*, const void*) const override { return true; }
    UnderlyingValueKind getUnderlyingValueKind() const override { return UnderlyingValueKind::None; }
    Flags<TypeDefinition::Operation> getSupportedOperations() const override { return {}; }
    void performOperation(TypeDefinition::Operation, void*, const void*, const void*, const void*) const override {}
    void constructDefaultValue(void* address) const override { ::new (address) NodeValue(); }
    void constructCopyValue(void* address, const void* source) const override {
        ::new (address) NodeValue(*static_cast<const NodeValue*>(source));
    }
    void destructValue(void* address) const noexcept override { static_cast<NodeValue*>(address)->~NodeValue(); }
    void copyValue(void* d, const void* s) const override {
        *static_cast<NodeValue*>(d) = *static_cast<const NodeValue*>(s);
    }
    void moveValue(void* d, void* s) const override {
        *static_cast<NodeValue*>(d) = std::move(*static_cast<NodeValue*>(s));
    }
    void collectMemoryUsage(const void*, IMemoryUsageCollector&) const override {}
};

class InspectorTest : public NorixTest::TypesTest {
protected:
    SharedPtr<TypeDefinition> sample() { return NorixTest::makeSampleType(u"sample", kModeInfo, kModeItems); }
    static std::string signatureOf(const TypeDefinition& type) {
        TypeSignatureBuilder builder;
        builder.inspectType(type);
        return utf8(builder.getSignature());
    }
};

} // namespace

TEST_F(InspectorTest, CallbacksFollowTheReadingCode) {
    Recorder recorder;
    recorder.inspectType(*sample());
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"should x", "enter x", "group", "should -", "group", "float4", "/group",
                                        "/group", "leave x", "should tags", "enter tags", "group", "list",
                                        "enter item", "group", "should -", "group", "should -", "group", "string",
                                        "/group", "/group", "/group", "leave item", "/list", "/group", "leave tags",
                                        "should mode", "enter mode", "group", "enum 2", "/group", "leave mode"}));
    Recorder filtered;
    filtered.skipped = "tags";
    filtered.inspectType(*sample());
    EXPECT_EQ(std::count(filtered.events.begin(), filtered.events.end(), "list"), 0);
    EXPECT_EQ(filtered.events.size(), 16u);
}

TEST_F(InspectorTest, SignaturesOfTheExampleAndOfNestedLists) {
    EXPECT_EQ(signatureOf(*sample()), "x{@F32},tags{*{@S}},mode{[Pellam.Render.Mode]}");
    // The enumeration met on the way was registered on the spot.
    const SharedPtr<TypeDefinition> mode = TypeDatabase::lookupNativeTypeDefinition(kModeInfo.type);
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->getKind(), TypeKind::Enumeration);
    const SharedPtr<TypeDefinition> lists =
        ListTypeDefinition::makeListType(ListTypeDefinition::makeListType(type(u"int32")));
    EXPECT_EQ(signatureOf(*lists), "*{*{@I32}}");
    EXPECT_EQ(signatureOf(*type(u"flt64")), "@F64");
    // The builder's own functions decide what is looked up and how it is named.
    TypeSignatureBuilder named(TypeSignatureBuilder::TypeLookup(),
                               [](const SharedPtr<TypeDefinition>&) { return StringView(u"renamed"); });
    named.inspectType(*sample());
    EXPECT_EQ(utf8(named.getSignature()), "x{@F32},tags{*{@S}},mode{[renamed]}");
}

// What the builder appends for each inspection event, one event per item of
// its table (enumerations and entity references are named in the tests
// around), with the separator before every item but a closing one.
TEST_F(InspectorTest, EveryInspectionEventAppendsItsItem) {
    TypeSignatureBuilder builder;
    EXPECT_TRUE(builder.shouldInspectProperty(TypeIndex::of<float>(), "any", nullptr));
    builder.enterProperty("a");
    builder.inspectBool();
    builder.inspectChar(1);
    builder.inspectChar(2);
    builder.inspectInt(1);
    builder.inspectInt(2);
    builder.inspectUInt(4);
    builder.inspectUInt(8);
    builder.inspectFloat(4);
    builder.inspectFloat(8);
    String text;
    builder.inspectString(text);
    builder.inspectPtr();
    builder.inspectTypeDefinition();
    builder.leaveProperty("a");
    builder.enterGroup();
    builder.leaveGroup();
    builder.enterBlock();
    builder.inspectInt(4);
    builder.leaveBlock();
    builder.enterList();
    builder.inspectUInt(2);
    builder.leaveList();
    builder.enterOptional();
    builder.leaveOptional();
    builder.enterOptional();
    builder.enterProperty("b");
    builder.leaveProperty("b");
    builder.leaveOptional();
    EXPECT_EQ(utf8(builder.getSignature()),
              "a{@B,@C8,@C16,@I8,@I16,@U32,@U64,@F32,@F64,@S,@P64,@O},${@I32},*{@U16},?{},?{b{}}");
}

TEST_F(InspectorTest, EntityReferencesAreReportedNotFollowed) {
    InspectedEntity::registerAs(u"InspectedEntity");
    const EntityReferenceTypeInfo info = EntityReferenceTypeInfo::of<InspectedEntity>(
        EntityReferenceTypeInfo::Weak, EntityClassInfo::of<InspectedEntity>());
    ASSERT_TRUE(DataObjects::Detail::registerEntityReference(info));
    const SharedPtr<TypeDefinition> reference = TypeDatabase::lookupNativeTypeDefinition(info.holderType);
    Recorder recorder;
    recorder.inspectType(*reference);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"entity weak_entity<InspectedEntity>"}));
    EXPECT_EQ(signatureOf(*reference), "[weak_entity<InspectedEntity>]");
    EXPECT_TRUE(ListTypeDefinition::makeListType(reference)->getVisitableTypes().has(
        TypeDefinition::VisitableType::EntityReference));
    EXPECT_TRUE(sample()->getVisitableTypes().isEmpty());
}

TEST_F(InspectorTest, SignaturesOfOptionalSectionsStoredTypesAndBareEnumerations) {
    const EnumTypeInfo bareInfo{TypeIndex::of<Render::Mode>(), 4, 0};
    const int32_t zero = 0;
    const SharedPtr<TypeDefinition> bare = makeSharedPtr<EnumTypeDefinition>(
        String(u"Bare"), 4, 4, EnumTypeDefinition::makeTypeOperators(ArrayView<const GenericEnumItem>(), bareInfo),
        &zero);
    Recorder recorder;
    recorder.inspectType(*bare);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"enum 0"})) << "an enumeration without items";

    // An optional's "value" is described although the inspection's
    // "hasValue" says nothing of it.
    const SharedPtr<TypeDefinition> optional = TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<Optional<float>>());
    ASSERT_TRUE(optional);
    EXPECT_EQ(signatureOf(*optional), "hasValue{@B},?{},?{value{@F32}}");
    // A value that stores its own type; a generic list, whose items are not
    // read under an inspection.
    EXPECT_EQ(signatureOf(*type(u"object")), "@O");
    EXPECT_EQ(signatureOf(*type(u"list")), "");
}

TEST_F(InspectorTest, ATypeThatContainsItselfIsWalkedOncePerPath) {
    auto operators = makeAutoPtr<NodeOperators>();
    NodeOperators* table = operators.get();
    const SharedPtr<TypeDefinition> node = makeSharedPtr<NontrivialTypeDefinition>(
        String(u"node"), sizeof(NodeValue), alignof(NodeValue), std::move(operators), nullptr);
    table->self = node.get();
    EXPECT_EQ(signatureOf(*node), "children{*{}}");
    EXPECT_TRUE(node->getVisitableTypes().isEmpty());
    const SharedPtr<TypeDefinition> listOfNodes = ListTypeDefinition::makeListType(node);
    EXPECT_EQ(signatureOf(*listOfNodes), "*{children{*{}}}");
}

namespace {

// Records what an inspection of an Optional reports: groups and the
// optional brackets, with "hasValue" read as false.
class OptionalShape final : public IDeserializer, public ITypeInspector {
public:
    OptionalShape() { contexts().attach<ITypeInspector>(this); }
    void enterGroup(const char* name) override { shape += (name ? std::string(name) : "-") + "{"; }
    void enterBlock(const char* name) override { enterGroup(name); }
    int64_t enterList(const char*) override { return 0; }
    bool isEndOfGroup(const char*) override { return true; }
    void exitGroup(const char*, GroupType) override { shape += "}"; }
    bool deserializeBool() override { return false; }
    int64_t deserializeInt(int32_t) override { return 7; }
    uint64_t deserializeUInt(int32_t) override { return 0; }
    double deserializeFloat(int32_t) override { return 0; }
    void deserializeString(String&) override {}
    void enterOptional() override { shape += "("; }
    void leaveOptional() override { shape += ")"; }
    std::string shape;
};

TEST(OptionalInspection, BothShapesAreBracketedWhateverTheFlagAndTheDestination) {
    for (const bool engaged : {false, true}) {
        OptionalShape inspector;
        SerializationVisitor visitor(static_cast<IDeserializer&>(inspector));
        Optional<int32_t> value;
        if (engaged) {
            value.emplace(3);
        }
        defineSerialization(visitor, value);
        EXPECT_EQ(inspector.shape, "hasValue{}()(value{})") << engaged;
        ASSERT_TRUE(value.hasValue()) << "the value's shape is read whatever \"hasValue\" says";
        EXPECT_EQ(*value, 7);
    }
}

} // namespace

// The inspector's callbacks in slot order.
TEST(InspectorSlots, TheCallbacksInSlotOrder) {
    struct Row {
        const char* name;
        int32_t slot;
        int32_t expected;
    };
    const Row rows[] = {
        {"shouldInspectProperty", NorixTest::slotOf(&TypeInspector::shouldInspectProperty), 1},
        {"enterProperty", NorixTest::slotOf(&TypeInspector::enterProperty), 2},
        {"leaveProperty", NorixTest::slotOf(&TypeInspector::leaveProperty), 3},
        {"enterGroup", NorixTest::slotOf(&TypeInspector::enterGroup), 4},
        {"leaveGroup", NorixTest::slotOf(&TypeInspector::leaveGroup), 5},
        {"enterBlock", NorixTest::slotOf(&TypeInspector::enterBlock), 6},
        {"leaveBlock", NorixTest::slotOf(&TypeInspector::leaveBlock), 7},
        {"enterList", NorixTest::slotOf(&TypeInspector::enterList), 8},
        {"leaveList", NorixTest::slotOf(&TypeInspector::leaveList), 9},
        {"enterOptional", NorixTest::slotOf(&TypeInspector::enterOptional), 10},
        {"leaveOptional", NorixTest::slotOf(&TypeInspector::leaveOptional), 11},
        {"inspectBool", NorixTest::slotOf(&TypeInspector::inspectBool), 12},
        {"inspectChar", NorixTest::slotOf(&TypeInspector::inspectChar), 13},
        {"inspectInt", NorixTest::slotOf(&TypeInspector::inspectInt), 14},
        {"inspectUInt", NorixTest::slotOf(&TypeInspector::inspectUInt), 15},
        {"inspectFloat", NorixTest::slotOf(&TypeInspector::inspectFloat), 16},
        {"inspectString", NorixTest::slotOf(&TypeInspector::inspectString), 17},
        {"inspectPtr", NorixTest::slotOf(&TypeInspector::inspectPtr), 18},
        {"inspectEnum", NorixTest::slotOf(&TypeInspector::inspectEnum), 19},
        {"inspectEntityReference", NorixTest::slotOf(&TypeInspector::inspectEntityReference), 20},
        {"inspectTypeDefinition", NorixTest::slotOf(&TypeInspector::inspectTypeDefinition), 21},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.slot, row.expected) << row.name;
    }
}
