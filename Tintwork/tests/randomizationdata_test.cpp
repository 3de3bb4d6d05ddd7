// The Randomization data object: registered with the library's types, its
// declared defaults read into an evaluator, and the enable condition of
// "seed" stored on the property.

#include <gtest/gtest.h>

#include <string>

#include "LibraryEnvironment.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "Tintwork/DeclaredData.h"
#include "Tintwork/PropertyMetadata.h"
#include "Tintwork/Randomization.h"

namespace {

using namespace Norix;

// Makes fresh Randomization values from their declaration and checks what reaches the evaluator,
// then follows the stored enable condition of "seed" while flags change. Both tests take the same
// path: makeValue gives a generic object, DeclaredData::write changes it by property name, and
// getEvaluator reads it into the struct used for hashing. The condition's predicate looks at the
// same generic object, so it has to agree with isHashingActive.
TEST(TintworkRandomizationData, FreshObjectHashesByInstanceAlone) {
    const SharedPtr<DataObjects::ObjectDefinition> definition = Randomization::getDefinition();
    ASSERT_TRUE(definition);
    EXPECT_EQ(definition->getName().toUtf8('?').text(), std::string("Pellam.Randomization"));
    // Eleven flags and the seed. The assert also guards the access to index 11 on the next line.
    ASSERT_EQ(definition->getLayout().getAllProperties().size(), 12);
    EXPECT_EQ(definition->getLayout().getAllProperties()[11]->getName().toUtf8('?').text(), std::string("seed"));

    const GenericObject data = DeclaredData::makeValue<Randomization>();
    Randomization::Evaluator evaluator = Randomization::getEvaluator(data);
    EXPECT_TRUE(evaluator.hashInstance);
    evaluator.hashInstance = false;
    for (const char* key : {"hash_materialName", "hash_subPrimitive", "hash_primitive", "hash_ngon", "hash_component",
                            "hash_decal", "tile_id", "exact_objectGBufferId", "exact_materialGBufferId",
                            "exact_materialId"}) {
        // flagByKey gives null for a key it does not know, so each key in the list has to be
        // spelled as it is declared.
        EXPECT_FALSE(*evaluator.flagByKey(key)) << key;
    }
    EXPECT_EQ(evaluator.seed, 0);
}

TEST(TintworkRandomizationData, SeedIsEnabledByAHashingFlagOnly) {
    const SharedPtr<DataObjects::PropertyDefinition> seed =
        Randomization::getDefinition()->getLayout().lookupProperty(u"seed");
    ASSERT_TRUE(seed);
    const UiEnabledIf* condition = seed->getUserData().getEntry<UiEnabledIf>(kUiEnabledIfKey);
    ASSERT_NE(condition, nullptr);

    GenericObject data = DeclaredData::makeValue<Randomization>();
    EXPECT_TRUE(condition->predicate(data));
    // hash_instance is the one flag on by default, so clearing it leaves none set.
    DeclaredData::write(data, u"hash_instance", false);
    EXPECT_FALSE(condition->predicate(data)) << "every hash switch off";
    DeclaredData::write(data, u"exact_materialId", true);
    EXPECT_FALSE(condition->predicate(data)) << "exact switches do not enable the seed";
    EXPECT_FALSE(Randomization::getEvaluator(data).isHashingActive());
    DeclaredData::write(data, u"tile_id", true);
    EXPECT_TRUE(condition->predicate(data));
    DeclaredData::write(data, u"seed", -3);
    // Asked for again after the writes; -3 shows that the seed keeps its sign on the way into the
    // evaluator.
    const Randomization::Evaluator evaluator = Randomization::getEvaluator(data);
    EXPECT_TRUE(evaluator.tileId);
    EXPECT_TRUE(evaluator.exactMaterialId);
    EXPECT_EQ(evaluator.seed, -3);
}

} // namespace
