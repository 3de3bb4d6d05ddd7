// The colour mapping a renderer applies: its two output forms, the prepared
// form, curve inputs, rebuilds and the add-operator menu with its texts.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "LibraryEnvironment.h"
#include "Tintwork/ColorMapping.h"
#include "Tintwork/colorMappingOperators/ExposureOperators.h"
#include "Tintwork/colorMappingOperators/GradingOperators.h"
#include "Tintwork/colorMappingOperators/OperatorDescriptions.h"

namespace {

using namespace Norix;

std::string utf8(const String& text) { return text.toUtf8('?').text(); }
std::string className(const ColorMappingPipeline& op) { return utf8(String(op->getClassName().getSubstr(7))); }
bool same(const ColorMappingPipeline& a, const ColorMappingPipeline& b) { return a.get() == b.get(); }

TEST(ColorMapping, DerivesLinearAndSrgbForms) {
    const ColorMapping identity;
    EXPECT_EQ(className(identity.getLinearOutputPipeline()), "IdentityOperator");
    EXPECT_EQ(className(identity.getSrgbOutputPipeline()), "LinearToSrgbOperator");
    EXPECT_TRUE(same(identity.getPreparedPipeline(), identity.getSrgbOutputPipeline()));

    // A pipeline ending in sRGB values gets the converter on its linear form.
    const ColorMappingPipeline operators[] = {makeOperator<CurvesOperator>()};
    const ColorMappingPipeline curves = linkPipeline(ArrayView<const ColorMappingPipeline>(operators));
    ColorMapping mapping(curves);
    EXPECT_TRUE(same(mapping.getSrgbOutputPipeline(), curves));
    EXPECT_EQ(className(mapping.getLinearOutputPipeline()), "SrgbToLinearOperator");
    EXPECT_TRUE(same(mapping.getPreparedPipeline(), mapping.getLinearOutputPipeline()));
    const FlatMap<int32_t, ColorMappingPipeline> inputs = mapping.getCurveInputs();
    ASSERT_EQ(inputs.size(), 2);
    EXPECT_TRUE(same(inputs.find(-1)->second, curves));
    ASSERT_NE(inputs.find(curves->getId()), nullptr);
    EXPECT_EQ(className(inputs.find(curves->getId())->second), "LinearToSrgbOperator");
}

TEST(ColorMapping, PreparesWithItsEnableSwitchAndRebuildsUnderItsLock) {
    const ColorMappingPipeline exposure = makeOperator<SimpleExposureOperator>();
    DeclaredData::write(*exposure->getData(), u"simpleExposure", Overridable<float>{1, 1, false});
    ColorMapping mapping(exposure, CommonColorMappingContext(), false);
    EXPECT_EQ(mapping.getLinearOutputPipeline()->map(Rgb{1, 1, 1, 1}, {}), (Rgb{1, 1, 1, 1}));
    mapping.setEnabled(true);
    mapping.prepare(CommonColorMappingContext());
    EXPECT_EQ(mapping.getLinearOutputPipeline()->map(Rgb{1, 1, 1, 1}, {}), (Rgb{2, 2, 2, 2}));

    // Rebuilds from several threads never leave a half-built form behind.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&mapping, t] {
            for (int i = 0; i < 200; ++i) {
                mapping.setPipeline(i % 2 == 0 ? makeOperator<IdentityOperator>() : makeOperator<CurvesOperator>());
                const ColorMappingPipeline srgb = mapping.getSrgbOutputPipeline();
                EXPECT_EQ(srgb->getOutputEncoding(), ColorEncoding::Srgb) << t;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    mapping.setPipeline({});
    EXPECT_EQ(className(mapping.getLinearOutputPipeline()), "IdentityOperator");
}

TEST(ColorMappingMenu, FourGroupsOfFifteenOperatorsWithTheirHelp) {
    const Stack<ColorMappingMenuItem> menu = createAddItemMenuContent();
    std::vector<std::string> titles;
    int operators = 0;
    for (const ColorMappingMenuItem& item : menu) {
        if (item.isGroupTitle == 1) {
            titles.push_back(utf8(item.label));
            EXPECT_TRUE(item.typeName.isEmpty());
        } else {
            ++operators;
        }
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Basic", "Curve Control", "Highlight Control", "Final Look"}));
    EXPECT_EQ(operators, 15);
    EXPECT_EQ(utf8(menu[1].label), "Contrast");
    const std::string toneCurveHelp = utf8(getOperatorDescription(u"ToneCurveOperator"));
    EXPECT_EQ(menu[1].tooltip, getOperatorDescription(u"ContrastOperator")) << "help from the Data type's user data";
    EXPECT_TRUE(toneCurveHelp.starts_with("Allows independent control of different tones"));
    EXPECT_TRUE(toneCurveHelp.ends_with("combining those elements back together."));
    EXPECT_EQ(utf8(getOperatorUiName(u"ToneCurveOperator")), "Tone Curve");
    EXPECT_TRUE(getOperatorUiName(u"IdentityOperator").isEmpty());
    EXPECT_TRUE(getOperatorDescription(u"LinearToSrgbOperator").isEmpty());
    EXPECT_EQ(utf8(getOperatorUiName(u"LinearToSrgbOperator")), "Linear to sRGB");
    EXPECT_EQ(utf8(getOperatorDescription(u"SimpleExposureOperator")), "Changes the overall exposure of the image.");
}

} // namespace
