// The LUT operator: disabled by default, loads only when its settings or the
// gamma change, reports a failed load once, and honours its exclusion bit.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "LibraryEnvironment.h"
#include "NorixLib/testing/CNumbers.h"
#include "Tintwork/UiMetadata.h"
#include "Tintwork/colorMappingOperators/LutOperator.h"

namespace {

using namespace Norix;

class LutOperatorTest : public ::testing::Test {
protected:
    // Every message the operator sends through the context is kept as "code:text", so a test can
    // check both how many were sent and their exact wording. The callback captures this, which is
    // sound because the context is a member of the same fixture.
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() / ("tintwork_lutoperator_" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
        clearLutCache();
        m_context.messageCallback = [this](int32_t code, const String& text) {
            m_messages.push_back(std::to_string(code) + ":" + std::string(text.toUtf8('?').text()));
        };
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    Io::Path write(const std::string& name, const std::string& text) {
        const std::filesystem::path file = m_dir / name;
        std::ofstream(file, std::ios::binary) << text;
        return Io::Path(String::fromUtf8(file.string().c_str(), '?'));
    }
    // A 3D table that raises every channel to the power 0.7.
    Io::Path brighterCube() {
        // Five samples per axis put the grid at 0, 0.25, 0.5, 0.75 and 1; the second sample of an
        // axis is 0.25 to the power 0.7, about 0.379. Red varies fastest, as the reader expects.
        std::string text = "LUT_3D_SIZE 5\n";
        for (int b = 0; b < 5; ++b)
            for (int g = 0; g < 5; ++g)
                for (int r = 0; r < 5; ++r)
                    text += NorixTest::fixedText(std::pow(r / 4.0f, 0.7f)) + " " +
                            NorixTest::fixedText(std::pow(g / 4.0f, 0.7f)) + " " +
                            NorixTest::fixedText(std::pow(b / 4.0f, 0.7f)) + "\n";
        return write("bright.cube", text);
    }

    std::filesystem::path m_dir;
    ColorMappingContext m_context;
    std::vector<std::string> m_messages;
};

TEST_F(LutOperatorTest, DisabledByDefaultAndUnderADisabledContext) {
    const EntityHolder<LutOperator> op = makeOperatorOf<LutOperator>();
    LutOperator& lut = *op;
    // A usable path alone mustn't switch the operator on: "enabled" still has its default here, so
    // the colour passes through.
    DeclaredData::write(*lut.getData(), u"path", Io::Path(brighterCube()));
    lut.prepareForApplication(m_context);
    const Rgb c{0.3f, 0.5f, 0.7f, 1};
    EXPECT_EQ(lut.map(c, {}), c);
    DeclaredData::write(*lut.getData(), u"enabled", true);
    // Now the operator is enabled and the context is not. Either switch being off is enough to
    // leave colours alone, and neither case counts as an error worth a message.
    m_context.enabled = false;
    lut.prepareForApplication(m_context);
    EXPECT_EQ(lut.map(c, {}), c);
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(LutOperatorTest, LoadsOnlyWhenSomethingChanged) {
    const EntityHolder<LutOperator> op = makeOperatorOf<LutOperator>();
    LutOperator& lut = *op;
    DeclaredData::write(*lut.getData(), u"path", Io::Path(brighterCube()));
    DeclaredData::write(*lut.getData(), u"enabled", true);
    lut.prepareForApplication(m_context);
    // Nothing changed since the call before, so this one must keep the loaded tables; the count of
    // 1 below covers both calls.
    lut.prepareForApplication(m_context);
    EXPECT_EQ(lut.getLoadCount(), 1);
    const Rgb c{0.3f, 0.5f, 0.7f, 1};
    const Rgb mapped = lut.map(c, {});
    EXPECT_GT(mapped.r, c.r);
    // With its exclusion bit set the operator steps aside, so the mapped colour comes back exactly
    // as given instead of being inverted.
    EXPECT_EQ(lut.unmap(mapped, ColorMappingExclude::Lut), mapped);
    EXPECT_NEAR(lut.unmap(mapped, {}).g, c.g, 0.03f); // a coarse 5^3 inverse
    // Opacity is compared with a tolerance. Moving to 0.99995 is too small a change to load again,
    // while 0.9998, a further 0.00015 away, does load. An exact comparison would make the count 2
    // already here.
    DeclaredData::write(*lut.getData(), u"opacity", 0.99995f);
    lut.prepareForApplication(m_context);
    EXPECT_EQ(lut.getLoadCount(), 1);
    DeclaredData::write(*lut.getData(), u"opacity", 0.9998f);
    lut.prepareForApplication(m_context);
    EXPECT_EQ(lut.getLoadCount(), 2);
    // Changes the flags the tables are built with, so the loaded ones no longer fit.
    DeclaredData::write(*lut.getData(), u"logarithmic", true);
    lut.prepareForApplication(m_context);
    EXPECT_EQ(lut.getLoadCount(), 3);
    // The gamma comes from the context and not from the operator's own data. Comparing only the
    // operator's settings would miss this change and keep tables built for the old gamma.
    m_context.displayGamma = 2.4f;
    lut.prepareForApplication(m_context);
    EXPECT_EQ(lut.getLoadCount(), 4);
}

TEST_F(LutOperatorTest, ReportsAFailedLoadOnce) {
    const EntityHolder<LutOperator> op = makeOperatorOf<LutOperator>();
    LutOperator& lut = *op;
    // The extension is what gets refused; the contents of the file play no part in the message.
    DeclaredData::write(*lut.getData(), u"path", Io::Path(write("table.csp", "CSPLUTV100\n")));
    DeclaredData::write(*lut.getData(), u"enabled", true);
    lut.prepareForApplication(m_context);
    // The failed attempt has to be remembered with its settings. Otherwise each call to
    // prepareForApplication would try again and send the same message each time.
    lut.prepareForApplication(m_context);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "0:Error loading LUT file '" + (m_dir / "table.csp").string() +
                                 "': \nUnsupported file format (must be either .cube or .3dl).");
    const Rgb c{0.3f, 0.5f, 0.7f, 1};
    EXPECT_EQ(lut.map(c, {}), c);
    EXPECT_EQ(lutResultMessage(Lut::Result::ReadError), String(u"Error occurred while reading the file."));
}

TEST_F(LutOperatorTest, DefaultPathIsTheFolderFirstTableOrTheMissingName) {
    const Io::Path folder(String::fromUtf8(m_dir.string().c_str(), '?'));
    // SetUp left the folder empty. The answer is still a path inside it, naming a file that
    // doesn't exist, so the lack of tables shows up later as a load error with a telling name.
    EXPECT_EQ(findDefaultLut(folder), folder / String(u"Error-Missing-Default-LUTs.cube"));
    // All three files are empty: the choice goes by name alone and no file is read. The text file
    // is passed over, and "a.cube" wins although "b.3dl" was written before it.
    write("notes.txt", "");
    write("b.3dl", "");
    write("a.cube", "");
    EXPECT_EQ(findDefaultLut(folder), folder / String(u"a.cube"));
    // A newly made operator already carries this path, so findDefaultLut's result reaches users as
    // the default of the "path" property.
    EXPECT_EQ(DeclaredData::read<Io::Path>(*makeOperatorOf<LutOperator>()->getData(), u"path"), getDefaultLut());
}

TEST_F(LutOperatorTest, AMissingDefaultReportsAReadError) {
    const EntityHolder<LutOperator> op = makeOperatorOf<LutOperator>();
    // Built by hand, this is the same path findDefaultLut gives for an empty folder. Its ".cube"
    // ending passes the format check, so the message speaks of reading and not of an unsupported
    // format.
    const Io::Path missing = Io::Path(String::fromUtf8(m_dir.string().c_str(), '?')) /
                             String(u"Error-Missing-Default-LUTs.cube");
    DeclaredData::write(*op->getData(), u"path", missing);
    DeclaredData::write(*op->getData(), u"enabled", true);
    op->prepareForApplication(m_context);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "0:Error loading LUT file '" + (m_dir / "Error-Missing-Default-LUTs.cube").string() +
                                 "': \nError occurred while reading the file.");
}

TEST_F(LutOperatorTest, UiEntriesOfEnabledAndPath) {
    // Held for the whole test, because the lambda below returns references to user data that
    // belongs to the definition.
    const SharedPtr<DataObjects::ObjectDefinition> type = LutOperator::Data::getDefinition();
    const auto entries = [&](const char16_t* key) -> const DataObjects::UserData& {
        return type->getLayout().lookupProperty(key)->getUserData();
    };
    const UiVisibleIf* visible = entries(u"enabled").getEntry<UiVisibleIf>(kUiVisibleIfKey);
    ASSERT_NE(visible, nullptr);
    // The entry is present but its predicate is empty, so it carries no condition to evaluate.
    EXPECT_FALSE(visible->predicate);
    const UiPathFlags* flags = entries(u"path").getEntry<UiPathFlags>(kUiPathFlagsKey);
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(flags->first, 1);
    EXPECT_EQ(flags->second, 2);
}

} // namespace
