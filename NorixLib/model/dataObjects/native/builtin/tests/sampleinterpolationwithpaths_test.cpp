// The declared object of a sample interpolation and its two sample files:
// registered with the library's types at start-up, with its properties in
// order, and usable as a value.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NorixLib/common/Lib.h"
#include "NorixLib/model/dataObjects/native/builtin/SampleInterpolationWithPaths.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"

namespace {

using namespace Norix;
using namespace Norix::DataObjects;

// Follows one declared object from start-up to shutdown: its definition is found by native type
// and by name, its three properties are checked in order, and an instance then takes values
// through its members. The instance can be constructed because start-up has registered its type.
// After the shutdown the lookup must find nothing.
TEST(SampleInterpolationWithPaths, RegisteredAtStartUp) {
    Lib::startup();
    {
        // The inner scope releases the definition, the property list and the object before
        // Lib::shutdown runs.
        const SharedPtr<ObjectDefinition> definition = SampleInterpolationWithPaths::getDefinition();
        ASSERT_TRUE(definition);
        // Raw pointers are compared, so both lookups must give the very same definition and not an
        // equal one; the cast brings the object definition to the base type they return.
        EXPECT_EQ(TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<SampleInterpolationWithPaths>()).get(),
                  static_cast<const TypeDefinition*>(definition.get()));
        EXPECT_EQ(TypeDatabase::lookupTypeDefinition(definition->getName()).get(),
                  static_cast<const TypeDefinition*>(definition.get()));
        const auto properties = definition->getLayout().getAllProperties();
        std::vector<std::string> names;
        for (const auto& property : properties) {
            names.push_back(property->getName().toStdString());
        }
        // The checks by index below rely on this order.
        EXPECT_EQ(names, (std::vector<std::string>{"value", "firstSamplePath", "secondSamplePath"}));
        ASSERT_EQ(properties.size(), 3);
        EXPECT_EQ(properties[0]->getType(), TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<SampleInterpolation>()));
        EXPECT_EQ(properties[1]->getType(), TypeDatabase::lookupTypeDefinition(String(u"path")));
        EXPECT_EQ(properties[2]->getType(), TypeDatabase::lookupTypeDefinition(String(u"path")));

        SampleInterpolationWithPaths object;
        // Without a declared default the interpolation starts out invalid, until the first set.
        EXPECT_FALSE(object.value.get().isValid());
        object.value.set(SampleInterpolation(1, 2, 0.25f));
        object.firstSamplePath.set(Io::Path(String(u"/frames/f_0001.png")));
        object.secondSamplePath.set(Io::Path(String(u"/frames/f_0002.png")));
        EXPECT_EQ(object.value.get(), SampleInterpolation(1, 2, 0.25f));
        EXPECT_EQ(object.firstSamplePath.get(), Io::Path(String(u"/frames/f_0001.png")));
        EXPECT_EQ(object.secondSamplePath.get(), Io::Path(String(u"/frames/f_0002.png")));
    }
    Lib::shutdown();
    // The database can still be asked after the shutdown and answers with null.
    EXPECT_FALSE(TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<SampleInterpolationWithPaths>()));
}

} // namespace
