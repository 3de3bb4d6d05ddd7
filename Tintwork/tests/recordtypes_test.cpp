// The record value types the maps and the mesh store (the triangle and its
// edge bits, the integer triple, the triplanar planes, the multi-map slot):
// registered names, the type system's defaults against the records' own,
// equality, supported and refused operations, and their stored forms.

#include <gtest/gtest.h>

#include <string>

#include "LibraryEnvironment.h"
#include "support/TypeSupportTesting.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/SimpleTextSerialization.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"
#include "NorixLib/model/entities/EntitySerialization.h"
#include "Tintwork/MultiMapSlotValue.h"
#include "Tintwork/TriangleRecords.h"
#include "Tintwork/TriplanarAxes.h"

namespace {

using namespace Norix;
using namespace Norix::TypeSupportTest;
using DataObjects::TypeDefinition;
using Axis = TriplanarAxis;

// Drives the record types through the definitions that typeOf returns, which work on untyped
// pointers, and compares the results with the records' own C++ behaviour. binaryRoundTrip writes a
// value to memory and reads it into a second one; it attaches an entity reference saver and loader
// to the serializers for values that refer to entities. The other tests use storedText for the
// text form and refusal for the message of an operation a type does not support. The mesh records
// get most of the default checks, because their constructors and the type system disagree about
// what a default is.
template <class T>
void binaryRoundTrip(const T& written, T& read) {
    Io::ArrayOutputStream bytes;
    {
        BinarySerializer serializer(bytes);
        EntityReferenceSaver saver;
        serializer.contexts().attach<IEntityReferenceSaver>(&saver);
        typeOf<T>()->serializeValue(&written, serializer);
    }
    Io::MemoryInputStream in(bytes.data().data(), int64_t(bytes.data().size()));
    BinaryDeserializer deserializer(in, int64_t(bytes.data().size()));
    EntityReferenceLoader loader;
    deserializer.contexts().attach<IEntityReferenceLoader>(&loader);
    typeOf<T>()->deserializeValue(&read, deserializer);
}

TEST(TintworkRecordTypes, RegisteredUnderTheirNames) {
    // A null name means that only the type's existence is checked in the loop.
    const struct {
        SharedPtr<TypeDefinition> type;
        const char* name;
    } cases[] = {
        {typeOf<Irrin::MeshTriangle>(), "Pellam.Irrin.TriangleObject.Triangle"},
        {typeOf<Irrin::MeshEdgeVisibility>(), "Pellam.Irrin.TriangleObject.EdgeVisibility"},
        {typeOf<MultiMapSlotValue>(), "Pellam.MultiMap.MapSlot"},
        {typeOf<TriplanarAxis>(), "Pellam.TriplanarMap.Axis"},
        {typeOf<IntTriple>(), nullptr},
        {typeOf<TriplanarPlanes>(), nullptr},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.type) << (c.name ? c.name : "unnamed");
        if (c.name != nullptr) {
            EXPECT_EQ(c.type->getName().toUtf8('?').text(), std::string(c.name));
        }
    }
    const std::string planes = typeOf<TriplanarPlanes>()->getName().toUtf8('?').text();
    // The planes are nested arrays of axes, so their name is only required to contain the name of
    // the element type.
    EXPECT_NE(planes.find("Pellam.TriplanarMap.Axis"), std::string::npos) << planes;
}

TEST(TintworkRecordTypes, TypeSystemDefaultsOfTheMeshRecordsAreZeroBytes) {
    // Their constructors make indices -1 and all edges visible; the type
    // system's default of a plain-bytes type is zero bytes all the same.
    EXPECT_EQ(Irrin::MeshTriangle().vertices[0], -1);
    EXPECT_EQ(Irrin::MeshEdgeVisibility().bits, 7);
    const Irrin::MeshTriangle zero{{0, 0, 0}, {0, 0, 0}};
    // Filled with other values first, so that the zeros found afterwards can only come from
    // constructDefaultValue.
    Irrin::MeshTriangle triangle{{1, 2, 3}, {4, 5, 6}};
    typeOf<Irrin::MeshTriangle>()->constructDefaultValue(&triangle);
    EXPECT_EQ(triangle, zero);
    Irrin::MeshTriangle triangles[3] = {{{1, 1, 1}, {1, 1, 1}}, {{1, 1, 1}, {1, 1, 1}}, {{1, 1, 1}, {1, 1, 1}}};
    typeOf<Irrin::MeshTriangle>()->constructDefaultValues(triangles, 3);
    // Looking at the last of the three shows that the array form reaches its end.
    EXPECT_EQ(triangles[2], zero);
    EXPECT_TRUE(typeOf<Irrin::MeshTriangle>()->isDefaultValue(&zero));
    // -1 is what the constructor puts into the vertices, yet the type system does not take it for
    // a default.
    const Irrin::MeshTriangle unset{{-1, -1, -1}, {-1, -1, -1}};
    EXPECT_FALSE(typeOf<Irrin::MeshTriangle>()->isDefaultValue(&unset));

    Irrin::MeshEdgeVisibility edges{2};
    typeOf<Irrin::MeshEdgeVisibility>()->constructDefaultValue(&edges);
    EXPECT_EQ(edges.bits, 0);
    const Irrin::MeshEdgeVisibility all{7};
    EXPECT_FALSE(typeOf<Irrin::MeshEdgeVisibility>()->isDefaultValue(&all));

    // Grown lists: resize, and insertion into free room.
    DataObjects::ListObject list(typeOf<Irrin::MeshEdgeVisibility>(), true);
    list.reserve(4);
    list.resize(2);
    // The count goes from 2 to 3 within the four reserved places. Elements made by resize and by
    // insert must both hold 0, not the 7 that the constructor would give.
    list.insert(2, 1);
    ASSERT_EQ(list.getCount(), 3);
    for (int64_t i = 0; i < 3; ++i) {
        EXPECT_EQ(static_cast<const Irrin::MeshEdgeVisibility*>(list.getElement(i))->bits, 0) << i;
    }
    DataObjects::ListObject triangleList(typeOf<Irrin::MeshTriangle>(), true);
    triangleList.reserve(4);
    // The other order from the list above: first an insert into an empty list, then a resize that
    // adds the second element.
    triangleList.insert(0, 1);
    triangleList.resize(2);
    EXPECT_EQ(*static_cast<const Irrin::MeshTriangle*>(triangleList.getElement(0)), zero);
    EXPECT_EQ(*static_cast<const Irrin::MeshTriangle*>(triangleList.getElement(1)), zero);

    // The slot is not trivial: its own default, frequency 1 and map on.
    MultiMapSlotValue slot;
    slot.frequency = 5.0f;
    slot.map.mapOn = false;
    // constructDefaultValue builds a new object in raw storage, so the old one has to be destroyed
    // first; otherwise whatever its members own would never be released. Afterwards slot is a live
    // object again and is destroyed as usual at the end of the test.
    typeOf<MultiMapSlotValue>()->destructValue(&slot);
    typeOf<MultiMapSlotValue>()->constructDefaultValue(&slot);
    EXPECT_EQ(slot.frequency, 1.0f);
    EXPECT_TRUE(slot.map.mapOn);
}

TEST(TintworkRecordTypes, OperationsAndEquality) {
    const SharedPtr<TypeDefinition> triple = typeOf<IntTriple>();
    const IntTriple a{1, 5, 0};
    const IntTriple b{1, 4, 9};
    IntTriple result{};
    // Triples are ordered as a whole, by the first number that differs: 1 equals 1, then 4 is
    // below 5, so b is the smaller. Taking the minimum of each number would give {1, 4, 0}
    // instead.
    triple->performBinaryOperation(Operation::Min, &result, &a, &b);
    EXPECT_EQ(result, b);
    // Starts as true, so an operation that wrote nothing would fail the check.
    bool less = true;
    triple->performBinaryOperation(Operation::Less, &less, &a, &b);
    EXPECT_FALSE(less);
    EXPECT_EQ(refusal(triple, Operation::Lerp, &result, &a, &b), "Operator 'lerp' not supported!");

    const Irrin::MeshTriangle t1{{0, 1, 2}, {3, 4, 5}};
    const Irrin::MeshTriangle t2{{0, 1, 2}, {3, 4, 6}};
    Irrin::MeshTriangle t3;
    EXPECT_FALSE(typeOf<Irrin::MeshTriangle>()->areValuesEqual(&t1, &t2)) << "a normal index differs";
    const Irrin::MeshEdgeVisibility e1;
    Irrin::MeshEdgeVisibility e2;
    for (const auto& [operation, message] :
         {std::pair{Operation::Min, "Operator 'min' not supported!"}, {Operation::Max, "Operator 'max' not supported!"},
          {Operation::Less, "Operator '<' not supported!"}, {Operation::Lerp, "Operator 'lerp' not supported!"}}) {
        EXPECT_EQ(refusal(typeOf<Irrin::MeshTriangle>(), operation, &t3, &t1, &t2), message);
        EXPECT_EQ(refusal(typeOf<Irrin::MeshEdgeVisibility>(), operation, &e2, &e1, &e1), message);
    }

    const SharedPtr<TypeDefinition> planesType = typeOf<TriplanarPlanes>();
    const TriplanarPlanes p1{{{Axis::Y, Axis::Z, Axis::X}, {Axis::MinusX, Axis::Z, Axis::Y}, {Axis::X, Axis::Y, Axis::Z}}};
    TriplanarPlanes p2 = p1;
    // The two values differ in this last axis alone, so it decides the order: MinusZ comes after
    // Z, Max gives p2, and p2 is not less than p1.
    p2[2][2] = Axis::MinusZ;
    TriplanarPlanes planes{};
    planesType->performBinaryOperation(Operation::Max, &planes, &p1, &p2);
    EXPECT_EQ(planes, p2);
    planesType->performBinaryOperation(Operation::Less, &less, &p2, &p1);
    EXPECT_FALSE(less);

    const SharedPtr<TypeDefinition> slotType = typeOf<MultiMapSlotValue>();
    MultiMapSlotValue s1;
    s1.map.color = Rgb{0, 0, 0, 0};
    MultiMapSlotValue s2;
    s2.map.color = Rgb{1, 2, 3, 4};
    s2.map.mapOn = false;
    s2.frequency = 3.0f;
    MultiMapSlotValue mid;
    const float t = 0.5f;
    // Halfway, the frequencies 1 (the default) and 3 give 2, and the greens 0 and 2 give 1. A
    // switch has no value in between, so mapOn is taken over from s1.
    slotType->performTernaryOperation(Operation::Lerp, &mid, &s1, &s2, &t);
    EXPECT_EQ(mid.frequency, 2.0f);
    EXPECT_EQ(mid.map.color.g, 1.0f);
    EXPECT_TRUE(mid.map.mapOn) << "mapOn is the first operand's";
    EXPECT_EQ(refusal(slotType, Operation::Min, &mid, &s1, &s2), "Operator 'min' not supported!");
    MultiMapSlotValue s3 = s1;
    s3.map.color.w = 9.0f;
    EXPECT_TRUE(slotType->areValuesEqual(&s1, &s3)) << "the fourth lane is not compared";
    s3.frequency = 2.0f;
    EXPECT_FALSE(slotType->areValuesEqual(&s1, &s3));
}

TEST(TintworkRecordTypes, StoredForms) {
    const Irrin::MeshTriangle triangle{{0, 1, 2}, {3, 4, 5}};
    // The six indices are stored as one flat run, vertices before normals, with no name for either
    // group.
    EXPECT_EQ(storedText(triangle), "item(0) item(1) item(2) item(3) item(4) item(5)");
    Irrin::MeshTriangle triangleRead;
    binaryRoundTrip(triangle, triangleRead);
    EXPECT_EQ(triangleRead, triangle);

    Irrin::MeshEdgeVisibility edges;
    // 5 is neither the constructor's 7 nor the type system's 0, so after reading it can only have
    // come from the stream.
    edges.bits = 5;
    Irrin::MeshEdgeVisibility edgesRead;
    binaryRoundTrip(edges, edgesRead);
    EXPECT_EQ(edgesRead.bits, 5);

    const TriplanarPlanes planes{
        {{Axis::Y, Axis::Z, Axis::X}, {Axis::MinusX, Axis::Z, Axis::Y}, {Axis::X, Axis::Y, Axis::MinusZ}}};
    const std::string planesText = storedText(planes);
    // The middle row is enough to show the form: each row is an item, and axes are stored by name,
    // with the minus as part of the name.
    EXPECT_NE(planesText.find("item(item(minusX) item(z) item(y))"), std::string::npos) << planesText;
    TriplanarPlanes planesRead{};
    binaryRoundTrip(planes, planesRead);
    EXPECT_EQ(planesRead, planes);

    MultiMapSlotValue slot;
    slot.map.color = Rgb{0.25f, 0.5f, 0.75f, 1.0f};
    slot.frequency = 4.0f;
    const std::string slotText = storedText(slot);
    // Searching backwards from position 0 tests for a prefix. The text holds three colour lanes;
    // the fourth, 1.0 here, does not appear.
    EXPECT_EQ(slotText.rfind("map(color(0.25 0.5 0.75) ", 0), 0u) << slotText;
    EXPECT_NE(slotText.find(") frequency(4)"), std::string::npos) << slotText;
    MultiMapSlotValue slotRead;
    binaryRoundTrip(slot, slotRead);
    EXPECT_TRUE(slotRead == slot);
}

TEST(TintworkRecordTypes, AnAxisThatNamesNoItemIsRefusedAndLeavesThePlanes) {
    TriplanarPlanes planes{};
    // Both texts below start with x, so a Y that is still here after the failure shows that
    // nothing was copied into the planes.
    planes[0][0] = Axis::Y;
    // One text has an unknown name and the other a number that stands for no axis. The bad entry
    // is the last of nine, so eight good axes precede the error.
    for (const char16_t* stored : {u"{{x y z} {x y z} {x y diagonal}}", u"{{x y z} {x y z} {x y 17}}"}) {
        SimpleTextDeserializer text{String(stored)};
        try {
            typeOf<TriplanarPlanes>()->deserializeValue(&planes, text);
            // Reached only when the read did not throw. ADD_FAILURE records that and lets the loop
            // go on to the next text.
            ADD_FAILURE() << "read a bad axis";
        } catch (const std::exception&) {
        }
        EXPECT_EQ(planes[0][0], Axis::Y) << "no half-read planes";
    }
}

} // namespace
