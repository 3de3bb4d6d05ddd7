// The library's value types in the type system: registered after start-up,
// equality, the supported operations and the refused ones, and a stored
// form written and read through the type definition.

#include <gtest/gtest.h>

#include <string>

#include "LibraryEnvironment.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"
#include "Tintwork/AnimatedType.h"
#include "Tintwork/ColorOrMap.h"
#include "Tintwork/MaterialMapSlot.h"

namespace {

using namespace Norix;
using DataObjects::TypeDefinition;
using Operation = TypeDefinition::Operation;

template <class T>
SharedPtr<TypeDefinition> typeOf() {
    return DataObjects::TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<T>());
}

AnimatedType<float> keys(std::initializer_list<float> values) {
    AnimatedType<float> value;
    value.resize(int32_t(values.size()));
    int32_t i = 0;
    for (const float v : values) {
        value.at(i++) = v;
    }
    return value;
}

TEST(TintworkValueTypeSupport, RegisteredWithTheirOperations) {
    for (const SharedPtr<TypeDefinition>& type :
         {typeOf<MaterialMapSlot>(), typeOf<ColorOrMap>(), typeOf<AnimatedType<float>>(), typeOf<AnimatedType<Dir>>(),
          typeOf<AnimatedType<Pos>>(), typeOf<AnimatedType<Matrix33>>(), typeOf<AnimatedType<AffineTm>>(),
          typeOf<AnimatedType<PosRotScaleTm>>()}) {
        ASSERT_TRUE(type);
    }
    const SharedPtr<TypeDefinition> animated = typeOf<AnimatedType<float>>();
    const AnimatedType<float> plain(2.0f);
    const AnimatedType<float> twoKeys = keys({2, 2});
    EXPECT_FALSE(animated->areValuesEqual(&plain, &twoKeys)) << "a plain value is no run of keys";
    const AnimatedType<float> same = keys({2, 2});
    EXPECT_TRUE(animated->areValuesEqual(&twoKeys, &same));

    // min with a number: the keyed operand's keys against the other's plain value.
    const AnimatedType<float> run = keys({1, 5, 3});
    const AnimatedType<float> three(3.0f);
    AnimatedType<float> result = keys({9, 9, 9, 9});
    animated->performBinaryOperation(Operation::Min, &result, &three, &run);
    ASSERT_EQ(result.getKeyCount(), 3);
    EXPECT_EQ(result.at(1), 3.0f);
    animated->performBinaryOperation(Operation::Max, &result, &plain, &three);
    EXPECT_EQ(result.getKeyCount(), 0);
    EXPECT_EQ(result.plainValue(), 3.0f);

    const AnimatedType<Dir> direction;
    AnimatedType<Dir> directionResult;
    try {
        typeOf<AnimatedType<Dir>>()->performBinaryOperation(Operation::Min, &directionResult, &direction, &direction);
        ADD_FAILURE() << "min of animated directions";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Operator 'min' not supported!");
    }

    ColorOrMap dark;
    ColorOrMap light;
    light.color = Rgb{1, 1, 1, 1};
    bool less = false;
    typeOf<ColorOrMap>()->performBinaryOperation(Operation::Less, &less, &dark, &light);
    EXPECT_TRUE(less);
    MaterialMapSlot a;
    MaterialMapSlot b;
    b.intensityMultiplier = 3.0f;
    MaterialMapSlot mid;
    const float t = 0.5f;
    typeOf<MaterialMapSlot>()->performTernaryOperation(Operation::Lerp, &mid, &a, &b, &t);
    EXPECT_EQ(mid.intensityMultiplier, 2.0f);
}

TEST(TintworkValueTypeSupport, StoredFormThroughTheTypeDefinition) {
    const SharedPtr<TypeDefinition> type = typeOf<AnimatedType<Pos>>();
    AnimatedType<Pos> written;
    written.resize(2);
    written.at(0) = Pos(1, 2, 3);
    written.at(1) = Pos(4, 5, 6);
    Io::ArrayOutputStream out;
    {
        BinarySerializer serializer(out);
        type->serializeValue(&written, serializer);
    }
    Io::MemoryInputStream in(out.data().data(), int64_t(out.data().size()));
    BinaryDeserializer deserializer(in, int64_t(out.data().size()));
    AnimatedType<Pos> read;
    type->deserializeValue(&read, deserializer);
    EXPECT_TRUE(type->areValuesEqual(&written, &read));
}

} // namespace
