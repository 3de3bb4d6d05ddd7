// The files layer's tables held as data, row by row: enumeration values and
// flags, the standard folders' error texts and development defaults, the
// file filters built in, and the value kinds of the XML validator with the
// text each reports.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/DirectoryChangeWatcher.h"
#include "NorixLib/io/FileStream.h"
#include "NorixLib/io/FileSystem.h"
#include "NorixLib/io/StandardPaths.h"
#include "NorixLib/io/XmlParser.h"
#include "NorixLib/io/XmlValidator.h"
#include "NorixLib/model/io/FileFormats.h"
#include "NorixLib/model/io/ResourceManager.h"

using namespace Norix;
using namespace Norix::Io;
namespace SP = Norix::Io::StandardPaths;

namespace {
/// Clears a variable for one scope.
class Unset {
public:
    // Removes the variable for the object's lifetime. The old value is copied into a string before
    // unsetenv runs, as the pointer from getenv need not stay good after it.
    explicit Unset(const char* name) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old, m_had = true;
        ::unsetenv(name);
    }
    ~Unset() {
        if (m_had) ::setenv(m_name, m_old.c_str(), 1);
    }

private:
    // Only the pointer is kept, so the name must outlive the object. The tests here pass string
    // literals, which do.
    const char* m_name;
    std::string m_old;
    // Tells a variable that was set to an empty text from one that was not set; m_old is empty in
    // both cases.
    bool m_had = false;
};
} // namespace

TEST(IoTables, EnumerationValuesAndFlags) {
    // All enumerators are widened to int64_t so that unrelated enumerations fit one table. Kinds
    // and states count up from 0, while flags start at 1 and use single bits, as the capabilities
    // 1, 2, 4, 8 and 16 do.
    const std::pair<int64_t, int64_t> rows[] = {
        {int64_t(TimeStampType::LastWrite), 0},         {int64_t(TimeStampType::LastAccess), 1},
        {int64_t(TimeStampType::Creation), 2},          {int64_t(FileChange::Added), 0},
        {int64_t(FileChange::Modified), 1},             {int64_t(FileChange::Removed), 2},
        {int64_t(FileFilterFormat::DisplayAndPattern), 0}, {int64_t(FileFilterFormat::DisplayOnly), 1},
        {int64_t(GetFiles::Recursive), 1},              {int64_t(GetFiles::PatternsAsGiven), 2},
        {int64_t(CopyFile::Overwrite), 1},              {int64_t(PruneDirectory::OldestFirst), 1},
        {int64_t(PruneDirectory::KeepLast), 2},         {int64_t(FileOutputStream::Open::Append), 1},
        {int64_t(FileOutputStream::Open::Truncate), 2}, {int64_t(SP::Type::Installation), 0},
        {int64_t(SP::Type::Relative), 1},               {int64_t(SP::Type::MultiLoader), 2},
        {int64_t(IFileFormatHandler::Operation::Read), 0},
        {int64_t(IFileFormatHandler::Operation::Write), 1},
        {int64_t(IFileFormatHandler::Capability::ReadFile), 1},
        {int64_t(IFileFormatHandler::Capability::ReadDataSource), 2},
        {int64_t(IFileFormatHandler::Capability::WriteFile), 4},
        {int64_t(IFileFormatHandler::Capability::WriteDataSource), 8},
        {int64_t(IFileFormatHandler::Capability::Primary), 16},
        {int64_t(FileFormatsList::FileFilterOption::PrimaryOnly), 1},
        {int64_t(FileFormatsList::FileFilterOption::ExcludePrimary), 2},
        {int64_t(ResourceManager::RequestState::Queued), 0},
        {int64_t(ResourceManager::RequestState::Started), 1},
        {int64_t(ResourceManager::RequestState::Finished), 2},
        {int64_t(ResourceManager::RequestState::Cached), 3},
        {int64_t(ResourceManager::RequestState::Cancelled), 4},
    };
    int row = 0;
    for (const auto& [value, expected] : rows) EXPECT_EQ(value, expected) << "row " << row++;
}

TEST(IoTables, BuiltInFileFilters) {
    // Joins the description and each extension with a space, so a filter's texts and the order of
    // its extensions are checked in one comparison.
    const auto text = [](const FileFilter& filter) {
        std::string out = filter.description.toStdString();
        for (const String& e : filter.extensions) out += " " + e.toStdString();
        return out;
    };
    EXPECT_EQ(text(FileFilter::ANY), "All files *");
    EXPECT_EQ(text(FileFilter::IRRIN_SETTINGS_FILE), "Irrin settings file conf");
    EXPECT_EQ(text(FileFilter::LUT_FILES), "LUT files 3dl cube");
    // A default filter has the same description as ANY but no extension at all, hence no trailing
    // star.
    EXPECT_EQ(text(FileFilter()), "All files");
}

TEST(IoTables, StandardFolderTextsAndDefaults) {
    // The guards last to the end of the test, so the old values return after every check, even
    // when an ASSERT leaves the test early.
    Unset a("HOME"), b("XDG_DESKTOP_DIR"), c("ProgramFiles"), d("ProgramFiles(X86)"), e("ProgramData"),
        f("LOCALAPPDATA"), g("XDG_DATA_HOME");
    // The calls run while the table is built, with none of the variables above set, so each result
    // is already a failure when the variables get values further down. Folders that build on
    // another report the error of the one they need: lutBundle gives the text of the 64-bit
    // program files directory.
    const std::pair<SP::Result, const char*> errors[] = {
        {SP::home(), "Failed to retrieve path to user home directory."},
        {SP::desktop(), "Failed to retrieve path to the desktop directory."},
        {SP::programFiles64Bit(), "Failed to retrieve path to 64-bit program files directory."},
        {SP::programFiles32Bit(), "Failed to retrieve path to 32-bit program files directory."},
        {SP::systemApplicationData(), "Failed to retrieve path to application data directory."},
        {SP::userApplicationData(), "Failed to retrieve path to application data directory."},
        {SP::systemApplicationPreferences(), "Failed to retrieve path to application data directory."},
        {SP::userApplicationPreferences(), "Failed to retrieve path to application data directory."},
        {SP::irrinData(), "Failed to retrieve path to Irrin application data directory."},
        {SP::pellamInstallationRoot(), "Failed to retrieve path to 64-bit program files directory."},
        {SP::irrinInstallationRoot(SP::Type::Installation), "Failed to retrieve path to 64-bit program files directory."},
        {SP::lutBundle(SP::Type::Installation), "Failed to retrieve path to 64-bit program files directory."},
    };
    int row = 0;
    for (const auto& [result, text] : errors) {
        // ASSERT rather than EXPECT, because error() is read next and that makes sense only for a
        // failed result.
        ASSERT_FALSE(result) << "row " << row;
        EXPECT_EQ(result.error().toStdString(), text) << "row " << row++;
    }

    ::setenv("ProgramFiles", "/pf", 1);
    ::setenv("ProgramData", "/pd", 1);
    // The same functions are called again after ProgramFiles and ProgramData were set. They now
    // succeed, so they must look at the environment again instead of keeping their first answer.
    // Installation puts the program files folder in front, Relative leaves it out: /pf/Irrin/lut
    // against Irrin/lut.
    const std::pair<SP::Result, const char*> folders[] = {
        {SP::pellamInstallationRoot(), "/pf/Pellam Group"},
        {SP::irrinInstallationRoot(SP::Type::Installation), "/pf/Irrin"},
        {SP::irrinInstallationRoot(SP::Type::Relative), "Irrin"},
        {SP::systemApplicationPreferences(), "/pd/Pellam"},
        {SP::iesBundle(SP::Type::Installation), "/pf/Irrin/ies"},
        {SP::lutBundle(SP::Type::Installation), "/pf/Irrin/lut"},
        {SP::materialBundle(SP::Type::Installation), "/pf/Irrin/materials"},
        {SP::optixData(SP::Type::Installation), "/pf/Irrin/optix"},
        {SP::prgSkyModelData(SP::Type::Installation), "/pf/Irrin/prgSkyModel"},
        {SP::toneMappingPresetsBundle(SP::Type::Installation), "/pf/Irrin/toneMapping"},
        {SP::lutBundle(SP::Type::Relative), "Irrin/lut"},
    };
    row = 0;
    for (const auto& [result, text] : folders) {
        ASSERT_TRUE(result) << "row " << row;
        EXPECT_EQ(result.value().genericStr().toStdString(), text) << "row " << row++;
    }
    ::unsetenv("ProgramData");

    // The folders below are compared as plain paths, with no error to report: without these
    // variables they give fixed defaults.
    Unset h("NORIX_BUILD_DIR"), i("NORIX_PROJECT_DIR"), j("NORIX_ROOT_DIR"), k("NORIX_RUN_DIR"),
        l("NORIX_WORKSPACE_DIR");
    // The build and run folders share one default, and the root folder is the project folder with
    // /.. added as text, not resolved.
    const std::pair<Path, const char*> defaults[] = {
        {SP::norixBuildDir(), "C:/CI/0/root/_tmp/CMake-cl-Windows"}, {SP::norixProjectDir(), "C:/CI/0/root"},
        {SP::norixRootDir(), "C:/CI/0/root/.."},
        {SP::norixRunDir(), "C:/CI/0/root/_tmp/CMake-cl-Windows"},   {SP::norixWorkspaceDir(), "C:/CI/0/root"},
    };
    row = 0;
    for (const auto& [path, text] : defaults) EXPECT_EQ(path.genericStr().toStdString(), text) << "row " << row++;
}

TEST(IoTables, ValidatorFlagsAndTheKindEachReports) {
    struct Row {
        XmlValidatorFlag flag;
        uint32_t value;
        const char* kind; // what a value that fits no kind reports
    };
    // The flags are separate bits from 0x1 to 0x400. A null kind marks a flag for which the loop
    // below checks only the number.
    const Row rows[] = {
        {XmlValidatorFlag::MustBeEmpty, 0x1, "empty"},
        {XmlValidatorFlag::MustNotBeEmpty, 0x2, nullptr},
        {XmlValidatorFlag::FloatValue, 0x4, "float"},
        {XmlValidatorFlag::IntegerValue, 0x8, "integer"},
        {XmlValidatorFlag::RgbColorValue, 0x10, "RGB color (3 floats)"},
        {XmlValidatorFlag::Vector2Value, 0x20, "XY vector (2 floats)"},
        {XmlValidatorFlag::Vector3Value, 0x40, "XYZ vector (3 floats)"},
        {XmlValidatorFlag::BoolValue, 0x80, "bool ('true' or 'false')"},
        {XmlValidatorFlag::Leaf, 0x100, nullptr},
        {XmlValidatorFlag::NoAttributes, 0x200, nullptr},
        {XmlValidatorFlag::Mandatory, 0x400, nullptr},
    };
    // The text x is neither empty, a number, a vector nor a bool, so each flag with a kind text
    // must reject it.
    const XmlReaderNode doc(String(u"<a>x</a>"));
    const XmlReaderNode empty(String(u"<a/>"));
    const XmlValidator validator(String(u"test"), Path(String(u"/f.xml")));
    for (const Row& row : rows) {
        EXPECT_EQ(uint32_t(row.flag), row.value) << row.value;
        if (row.kind == nullptr) continue;
        try {
            // The parsed object is the document, and its first child is the element to validate.
            // The failure on the next line is reached only if validateNode does not throw.
            validator.validateNode(*doc.getFirstChild(), row.flag);
            ADD_FAILURE() << row.kind;
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), std::string("ERROR in test file: Element value mismatch. Expected ") + row.kind +
                                                 ", got: 'x'\nFile name: /f.xml\nXML tree path:\n<a>")
                << row.kind;
        }
    }
    try {
        // The loop cannot cover this flag, since x satisfies it; it needs the empty element, whose
        // message shows an empty pair of quotes instead of 'x'.
        validator.validateNode(*empty.getFirstChild(), XmlValidatorFlag::MustNotBeEmpty);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "ERROR in test file: Element value mismatch. Expected non-empty, got: ''\nFile name: /f.xml\nXML tree path:\n<a>");
    }
}
