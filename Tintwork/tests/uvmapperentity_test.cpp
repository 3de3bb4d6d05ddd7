// The UV-mapper entity: its data object's defaults and registered
// enumerations, the settings it hands to an evaluation, the refusal of
// stored values that name no item, and evaluations of their own per caller.

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "LibraryEnvironment.h"
#include "NorixLib/model/EntityDatabase.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"
#include "Tintwork/UvMapper.h"

namespace {

using namespace Norix;

// Stores into the mapper's own data object, so a later getSettings or prepareEvaluation sees the
// value. T is deduced from the argument, so enumeration properties need the enumerator itself and
// not its number. The path may reach into a nested object, as in mapping.scale.
template <class T>
void write(UvMapper& mapper, const char16_t* path, const T& value) {
    GenericObject& data = *mapper.getData();
    data.setValue<T>(value, data.parseUnsafe(path));
}

TEST(TintworkUvMapperEntity, DefaultsAndRegisteredEnumerations) {
    const EntityHolder<UvMapper> mapper = UvMapper::makeNew();
    EXPECT_STREQ(String(mapper->getClassName()).toUtf8('?').text(), "Pellam.UvMapper");
    const UvMapperSettings settings = mapper->getSettings();
    // A default-constructed settings struct serves as the yardstick: the defaults declared on the
    // data object and those of the struct have to agree.
    const UvMapperSettings declared;
    EXPECT_EQ(settings.mode, declared.mode);
    EXPECT_EQ(settings.enviroMode, declared.enviroMode);
    EXPECT_EQ(settings.blur, 1.0f);
    EXPECT_EQ(settings.domeRadius, 2.0f);
    EXPECT_EQ(settings.domeCameraHeight, 0.2f);
    EXPECT_EQ(settings.mapping.wrapU, UvWrapMode::Repeat);
    EXPECT_EQ(settings.mapping.scale[0], 1.0f);
    EXPECT_TRUE(settings.mapping.isOffsetScaled);
    EXPECT_EQ(settings.mapping.uvPlaneSelection, UvPlaneSelection::Uv);
    EXPECT_EQ(settings.mapping.enviroTransform.rows[1][1], 1.0f);

    // Each native enumeration is looked up by its C++ type and must come back under the registered
    // name beside it.
    const struct {
        TypeIndex type;
        const char* name;
    } enumerations[] = {{TypeIndex::of<UvMapperMode>(), "Pellam.UvMapper.Mode"},
                        {TypeIndex::of<UvWrapMode>(), "Pellam.UvMapper.WrapMode"},
                        {TypeIndex::of<UvEnviroMapping>(), "Pellam.UvMapper.EnviroMapping"},
                        {TypeIndex::of<UvPlaneSelection>(), "Pellam.UvPlaneSelection"}};
    for (const auto& enumeration : enumerations) {
        const SharedPtr<DataObjects::TypeDefinition> type =
            DataObjects::TypeDatabase::lookupNativeTypeDefinition(enumeration.type);
        // Stops the test before the null pointer would be dereferenced on the next line.
        ASSERT_TRUE(type) << enumeration.name;
        EXPECT_STREQ(type->getName().toUtf8('?').text(), enumeration.name);
    }
}

TEST(TintworkUvMapperEntity, SettingsReachTheEvaluation) {
    const EntityHolder<UvMapper> mapper = UvMapper::makeNew();
    write(*mapper, u"mapping.wrapU", UvWrapMode::Mirror);
    write(*mapper, u"mapping.offset", Dir(0.25f, 0, 0));
    write(*mapper, u"mode", UvMapperMode::World);
    write(*mapper, u"blur", 3.0f);
    // The values are followed over both steps: from the data object into the settings, then from
    // the settings into the prepared evaluation.
    const UvMapperSettings settings = mapper->getSettings();
    EXPECT_EQ(settings.mapping.wrapU, UvWrapMode::Mirror);
    EXPECT_EQ(settings.mapping.offset[0], 0.25f);
    EXPECT_EQ(settings.mode, UvMapperMode::World);
    EXPECT_EQ(settings.blur, 3.0f);
    const Expected<UvMapperEvaluation, String> evaluation = mapper->prepareEvaluation();
    ASSERT_TRUE(evaluation.hasValue());
    EXPECT_EQ(evaluation->wrapU, UvWrapMode::Mirror);
    EXPECT_EQ(evaluation->mode, UvMapperMode::World);
    EXPECT_EQ(evaluation->blur, 3.0f);
}

// Writing such a value succeeds. It is prepareEvaluation that refuses it, by returning an error
// instead of an evaluation.
TEST(TintworkUvMapperEntity, ValuesNamingNoItemAreRefusedWhenPrepared) {
    const struct {
        const char16_t* path;
        int32_t value;
    } cases[] = {{u"mode", 4}, {u"enviroMode", 9}, {u"mapping.wrapU", 4}, {u"mapping.wrapV", -1},
                 {u"mapping.uvPlaneSelection", 3}};
    for (const auto& entry : cases) {
        // A new mapper for each case keeps the bad values apart, so each refusal is due to the one
        // property under test.
        const EntityHolder<UvMapper> mapper = UvMapper::makeNew();
        GenericObject& data = *mapper->getData();
        const DataObjects::PropertyPath path = data.parseUnsafe(entry.path);
        // The stored integer is written bitwise, as a corrupt file would leave it.
        if (std::u16string_view(entry.path) == u"mode") {
            data.setValue<UvMapperMode>(UvMapperMode(entry.value), path);
        } else if (std::u16string_view(entry.path) == u"enviroMode") {
            data.setValue<UvEnviroMapping>(UvEnviroMapping(entry.value), path);
        } else if (std::u16string_view(entry.path) == u"mapping.uvPlaneSelection") {
            data.setValue<UvPlaneSelection>(UvPlaneSelection(entry.value), path);
        } else {
            // Takes both wrapU and wrapV, which share one enumeration. The branches exist because
            // setValue needs the property's own C++ type, which cannot be chosen from the path at
            // run time.
            data.setValue<UvWrapMode>(UvWrapMode(entry.value), path);
        }
        EXPECT_FALSE(mapper->prepareEvaluation().hasValue()) << String(entry.path).toUtf8('?').text();
    }
    const EntityHolder<UvMapper> mapper = UvMapper::makeNew();
    GenericObject& data = *mapper->getData();
    data.setValue<UvMapperMode>(UvMapperMode(4), data.parseUnsafe(u"mode"));
    // The whole text is compared, so the message has to give the property, the stored number and
    // the enumeration.
    EXPECT_EQ(mapper->prepareEvaluation().error(), String(u"The UV mapper's \"mode\" holds 4, which is no Mode item."));
}

TEST(TintworkUvMapperEntity, MapsSharingAMapperPrepareEvaluationsOfTheirOwn) {
    const EntityHolder<UvMapper> mapper = UvMapper::makeNew();
    write(*mapper, u"mapping.scale", Dir(2, 3, 4));
    constexpr int kThreads = 4;
    // The vector gets its full size before the threads start and is not resized later. Each thread
    // writes only its own element, so the results need no lock.
    std::vector<Optional<UvMapperEvaluation>> prepared(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value because the loop changes it while the threads run. The
        // rest is captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, i] {
            for (int round = 0; round < 50; ++round) {
                Expected<UvMapperEvaluation, String> evaluation = mapper->prepareEvaluation();
                // Each round replaces the previous result, so the last of the 50 is what gets
                // compared.
                prepared[i].emplace(*evaluation);
            }
        });
    }
    for (std::thread& thread : threads) {
        // The results may be read only after the join. Destroying a thread that is still joinable
        // would end the process.
        thread.join();
    }
    for (const Optional<UvMapperEvaluation>& evaluation : prepared) {
        ASSERT_TRUE(evaluation.hasValue());
        for (int row = 0; row < 3; ++row) {
            for (int lane = 0; lane < 4; ++lane) {
                // The comparison is exact, since the same settings go through the same arithmetic
                // in each thread.
                EXPECT_EQ((*evaluation).uvwTransform.rows[row][lane], (*prepared[0]).uvwTransform.rows[row][lane]);
            }
        }
    }
}

} // namespace

namespace {

using namespace Norix;

TEST(TintworkUvMapperEntity, TheMappingDeclarationComposesAndDecomposesItsPlacement) {
    // The declaration struct and the plain placement get the same five values, so their transforms
    // can be compared entry by entry.
    UvMapper::UvMapping mapping;
    mapping.wrapU.set(UvWrapMode::Mirror);
    mapping.rotation.set(Dir(0.3f, -0.4f, 1.1f));
    mapping.scale.set(Dir(1.5f, 0.5f, 2.0f));
    mapping.offset.set(Dir(0.1f, -0.2f, 0.3f));
    mapping.uvPlaneSelection.set(UvPlaneSelection::Wu);
    UvPlacement placement;
    placement.wrapU = UvWrapMode::Mirror;
    placement.rotation = Dir(0.3f, -0.4f, 1.1f);
    placement.scale = Dir(1.5f, 0.5f, 2.0f);
    placement.offset = Dir(0.1f, -0.2f, 0.3f);
    placement.uvPlaneSelection = UvPlaneSelection::Wu;
    // The argument asks for the mirror doubling of row 0.
    const AffineTm tm = mapping.compute3dsMaxStdUvGenTransform(true);
    const AffineTm expected = placement.compute3dsMaxStdUvGenTransform(true);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_EQ(tm.rows[r][c], expected.rows[r][c]) << r << " " << c;
    }
    // Mirror doubles row 0 only when asked to.
    EXPECT_NEAR(tm.rows[0][0], 2.0f * mapping.compute3dsMaxStdUvGenTransform(false).rows[0][0], 1e-6f);

    // Decomposed into a default mapping: scale, rotation and offset written,
    // the other settings only read.
    UvMapper::UvMapping target;
    // Wrap mode and plane have to be set before the call, because the decomposition reads them to
    // undo the doubling and the choice of axes.
    target.wrapU.set(UvWrapMode::Mirror);
    target.uvPlaneSelection.set(UvPlaneSelection::Wu);
    // The flag must match the one used to compose tm; otherwise the u scale would come out as 3
    // instead of 1.5.
    EXPECT_TRUE(target.updateFrom3dsMaxStdUvGenTransform(tm, true));
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(target.scale.get()[i], placement.scale[i], 1e-4f) << i;
        EXPECT_NEAR(target.offset.get()[i], placement.offset[i], 1e-4f) << i;
    }
    // Rotation is checked through the rebuilt matrix and not by its angles, since different angles
    // can describe the same rotation.
    const AffineTm rebuilt = target.compute3dsMaxStdUvGenTransform(true);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(rebuilt.rows[r][c], tm.rows[r][c], 1e-4f) << r << " " << c;
    }
    EXPECT_EQ(target.wrapU.get(), UvWrapMode::Mirror);
    // Rows 0 and 1 have a dot product of 0.5, so they are not perpendicular, and no scale followed
    // by a rotation can produce them.
    const AffineTm shear(Float4(1, 0.5f, 0, 0), Float4(0, 1, 0, 0), Float4(0, 0, 1, 0));
    EXPECT_FALSE(target.updateFrom3dsMaxStdUvGenTransform(shear, true));
    // A false result does not mean the target is untouched: the scale is still written. Row 0 has
    // length sqrt(1 + 0.25), about 1.118, and half of that is about 0.559.
    EXPECT_NEAR(target.scale.get()[0], std::sqrt(1.25f) / 2.0f, 1e-5f) << "the mirrored u halves";
}

} // namespace
