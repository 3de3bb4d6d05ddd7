// Out-of-core levels: folder and file layout and sizes, the budget, reading
// back and the recovery from damaged files, changed settings and folders,
// unusable folders, the clamped limits, stale folders and the report.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "NorixLib/common/Diagnostics.h"
#include "Tintwork/TextureMap/ImageTextureCache.h"
#include "Tintwork/TextureMap/MipMapManager.h"
#include "support/TextureTestSupport.h"

namespace {

namespace fs = std::filesystem;
namespace Manager = Norix::MipMapManager;
using Norix::ColorSpaceId;
using Norix::ImageTexture;
using Norix::NONE;
using Norix::String;
using TextureTest::Bytes;
using TextureTest::toPath;

// Registering from a static initializer puts the environment in place before main runs the tests.
// GoogleTest takes ownership of the object, so nothing here may delete it; the pointer is there so
// that the call has a variable to initialize.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TextureTest::LibraryInFolder);

// Folder names carry the process id in decimal without padding. The stale-folder test relies on
// that spelling, since a padded id counts as no running process.
const std::string kPid = std::to_string(Norix::getThisProcessPid());
const std::string kPrefix = "Irrin_Out_Of_Core_Texture_";

ColorSpaceId raw() { return ColorSpaceId(String(u"raw")); }

// Flattens a folder into sorted lines that a test can compare in one go: "dir/" for a folder,
// "file 96" for a file with its byte size, "link ->" for a symbolic link. Sorting is needed
// because the directory iterator promises no order. A missing root gives an empty list, so an
// empty result means either no folder or nothing in it.
std::vector<std::string> listTree(const fs::path& root) {
    std::vector<std::string> out;
    if (!fs::exists(root)) return out;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = entry.path().lexically_relative(root).string();
        // Links are tested first because is_directory and file_size follow them; a link to a
        // folder would otherwise be listed as a real one. The iterator does not descend into
        // linked folders by default.
        if (entry.is_symlink()) {
            out.push_back(relative + " ->");
        } else {
            out.push_back(entry.is_directory() ? relative + "/" : relative + " " + std::to_string(entry.file_size()));
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A file that cannot be opened yields no bytes, the same as an empty file, so comparisons against
// expected content fail instead of throwing.
Bytes readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Gives each test its own temporary folder with a small source image and a separate path for the
// level files. The 8x4 image has three bytes per texel, so its levels 8x4, 4x2, 2x1 and 1x1 take
// 96 + 24 + 6 + 3 = 129 bytes; the budgets and sizes in the tests follow from these numbers.
class OutOfCore : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = TextureTest::makeTemporaryFolder("tintwork_ooc");
        m_offload = m_folder / "offload";
        TextureTest::writeFile(m_folder / "ramp.tga", TextureTest::rampTga(8, 4)); // levels 96, 24, 6, 3 bytes
    }
    void TearDown() override {
        // Off-loading is switched off before the folder is deleted, so that cached textures can
        // still read their levels from files that exist. The setting is shared by the whole
        // process and would otherwise carry over into the next test.
        Manager::updateCache(false, NONE, NONE, toPath(m_offload));
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    /// Budget and folder: `bytes` of level files under m_offload.
    void budget(float bytes) {
        // The setting is in GiB, so the bytes are divided by 2^30. That is a power of two, so
        // small budgets such as 100 bytes survive the float division exactly. A failed ASSERT
        // leaves this helper but not the calling test.
        ASSERT_TRUE(Manager::updateCache(true, bytes / 1073741824.0f, NONE, toPath(m_offload)).hasValue());
    }
    // Builds the texture directly and not through the cache, so the test owns it and decides when
    // it is destroyed. Changes of settings leave such a texture's levels where they are.
    std::unique_ptr<ImageTexture> load() {
        return std::make_unique<ImageTexture>(TextureTest::fileSource(m_folder / "ramp.tga"), raw());
    }
    // Call this while levels are out: the id can be cleared by a reload, as after a damaged file,
    // and the name would then no longer lead to the folder.
    std::string textureFolder(const ImageTexture& t) const { return kPrefix + kPid + "_" + t.offloadId().toStdString(); }

    fs::path m_folder, m_offload;
};

TEST_F(OutOfCore, LevelsGoOutFinestFirstAsFilesOfTheirExactBytes) {
    budget(1e6f);
    const std::unique_ptr<ImageTexture> t = load();
    // The last argument keeps this copy in memory, which makes its level data the expected content
    // for the files and for the levels read back.
    const ImageTexture reference(TextureTest::fileSource(m_folder / "ramp.tga"), raw(), false);
    ASSERT_EQ(t->offloadedLevelCount(), 4);
    ASSERT_EQ(t->offloadId().size(), 36);
    const std::string dir = textureFolder(*t);
    EXPECT_EQ(listTree(m_offload), (std::vector<std::string>{dir + "/", dir + "/Irrin_Mip_Map_0.data 96",
                                                             dir + "/Irrin_Mip_Map_1.data 24",
                                                             dir + "/Irrin_Mip_Map_2.data 6",
                                                             dir + "/Irrin_Mip_Map_3.data 3"}));
    // Only the owner may enter the folder (mode 0700). Masking with perms::all leaves the nine
    // permission bits and drops the set-id and sticky bits.
    EXPECT_EQ(fs::status(m_offload / dir).permissions() & fs::perms::all, fs::perms::owner_all);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(readAll(m_offload / dir / ("Irrin_Mip_Map_" + std::to_string(i) + ".data")),
                  TextureTest::levelBytes(reference.levels()[i].data));
        // An off-loaded level gives up its data but keeps its byteSize, so the size of a level
        // must not be taken from data.size() while it is out.
        EXPECT_EQ(t->levels()[i].data.size(), 0);
        EXPECT_EQ(t->levels()[i].byteSize, reference.levels()[i].byteSize);
    }
    EXPECT_EQ(Manager::getOffloadedBytes(), 129);
    EXPECT_EQ(t->getLevelsByteSize(false), 0);
    // Reading back: a run of levels, their files deleted; the rest stay.
    {
        // The texture's mutex is held around each direct reloadLevels call in these tests, since
        // the call changes the levels in place.
        Norix::Mutex::Guard guard(t->mutex());
        // The index names the finest level wanted in memory. Asking for 2 brings back levels 2 and
        // 3 and leaves 0 and 1 on disk, hence three entries: the folder and two files. Asking for
        // 3 then finds its level loaded, and 0 brings in the rest.
        Manager::reloadLevels(*t, 2);
        EXPECT_EQ(t->offloadedLevelCount(), 2);
        EXPECT_EQ(listTree(m_offload).size(), 3u);
        Manager::reloadLevels(*t, 3); // nothing to do
        Manager::reloadLevels(*t, 0);
    }
    EXPECT_EQ(t->offloadedLevelCount(), 0);
    // The texture's folder goes along with its last file; an empty folder left behind would still
    // show up as a line.
    EXPECT_TRUE(listTree(m_offload).empty());
    EXPECT_EQ(Manager::getOffloadedBytes(), 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(TextureTest::levelBytes(t->levels()[i].data), TextureTest::levelBytes(reference.levels()[i].data));
    }
}

// The budget admits level 0 but not level 1: one complete file, and an
// empty file for the refused level.
TEST_F(OutOfCore, ARefusedLevelLeavesItsFileEmpty) {
    // Level 0 takes 96 of the 100 bytes and level 1 would bring the total to 120. Level 3 with its
    // 3 bytes would still fit, yet gets no file: off-loading stops at the first refused level, so
    // the levels on disk form a run starting at the finest.
    budget(100.0f);
    std::unique_ptr<ImageTexture> t = load();
    EXPECT_EQ(t->offloadedLevelCount(), 1);
    const std::string dir = textureFolder(*t);
    EXPECT_EQ(listTree(m_offload), (std::vector<std::string>{dir + "/", dir + "/Irrin_Mip_Map_0.data 96",
                                                             dir + "/Irrin_Mip_Map_1.data 0"}));
    EXPECT_EQ(Manager::getOffloadedBytes(), 96);
    // A second texture finds no room at all: its folder holds the empty file
    // of its level 0 until the texture goes.
    std::unique_ptr<ImageTexture> second = load();
    EXPECT_EQ(second->offloadedLevelCount(), 0);
    // The id is set although no level went out, because the folder was made before the budget
    // refused level 0.
    const std::string secondDir = textureFolder(*second);
    EXPECT_EQ(listTree(m_offload / secondDir), (std::vector<std::string>{"Irrin_Mip_Map_0.data 0"}));
    // The 96 bytes freed here are not claimed by the second texture, whose level 0 file stays
    // empty.
    t.reset(); // destroyed: files and budget given back
    EXPECT_EQ(listTree(m_offload), (std::vector<std::string>{secondDir + "/", secondDir + "/Irrin_Mip_Map_0.data 0"}));
    EXPECT_EQ(Manager::getOffloadedBytes(), 0);
    second.reset();
    EXPECT_TRUE(listTree(m_offload).empty());
}

TEST_F(OutOfCore, ADamagedLevelFileRebuildsFromTheSource) {
    budget(1e6f);
    const std::unique_ptr<ImageTexture> t = load();
    const ImageTexture reference(TextureTest::fileSource(m_folder / "ramp.tga"), raw(), false);
    // One byte short of the 24 that level 1 needs, so the file still exists and opens but cannot
    // supply the whole level.
    fs::resize_file(m_offload / textureFolder(*t) / "Irrin_Mip_Map_1.data", 23);
    {
        Norix::Mutex::Guard guard(t->mutex());
        Manager::reloadLevels(*t, 0);
    }
    EXPECT_EQ(t->offloadedLevelCount(), 0);
    // After the rebuild the texture has no folder any more: the id is cleared, the intact files
    // are deleted as well, and the full 129 bytes return to the budget.
    EXPECT_TRUE(t->offloadId().isEmpty());
    EXPECT_TRUE(listTree(m_offload).empty());
    EXPECT_EQ(Manager::getOffloadedBytes(), 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(TextureTest::levelBytes(t->levels()[i].data), TextureTest::levelBytes(reference.levels()[i].data));
    }
}

// The source changed size since it was loaded: the texture is built afresh,
// not patched level by level.
TEST_F(OutOfCore, AChangedSourceIsBuiltAfresh) {
    budget(1e6f);
    const std::unique_ptr<ImageTexture> t = load();
    TextureTest::writeFile(m_folder / "ramp.tga", TextureTest::rampTga(16, 8));
    // With level 0 missing, the reload has to go back to the source, which by now holds the larger
    // image.
    fs::remove(m_offload / textureFolder(*t) / "Irrin_Mip_Map_0.data");
    {
        Norix::Mutex::Guard guard(t->mutex());
        Manager::reloadLevels(*t, 0);
    }
    // Levels for 16x8 are 16x8, 8x4, 4x2, 2x1 and 1x1. One more than before means that the level
    // list and the descriptor must be replaced together with the data.
    ASSERT_EQ(t->levelCount(), 5);
    EXPECT_EQ(t->levels()[0].size, (Norix::Pixel{16, 8}));
    EXPECT_EQ(t->levels()[0].data.size(), 16 * 8 * 3);
    EXPECT_EQ(t->descriptor().size, (Norix::Pixel{16, 8}));
    EXPECT_EQ(t->offloadedLevelCount(), 0);
}

// Walks one cached texture through a series of settings. It must come from getOrCreate, because
// updateCache moves the levels of cached textures only; one from load() would stay as it is.
TEST_F(OutOfCore, SettingsMoveTheCachedTexturesLevels) {
    budget(1e6f);
    const Norix::SharedPtr<ImageTexture> t =
        Norix::ImageTextureCache::getOrCreate(TextureTest::fileSource(m_folder / "ramp.tga"), raw());
    ASSERT_EQ(t->offloadedLevelCount(), 4);
    // Same settings: nothing moves.
    budget(1e6f);
    // Five entries are the texture's folder and its four level files.
    EXPECT_EQ(listTree(m_offload).size(), 5u);
    // A new folder: the levels move there, the old folder keeps nothing of ours.
    const fs::path moved = m_folder / "moved";
    ASSERT_TRUE(Manager::updateCache(true, 1e6f / 1073741824.0f, NONE, toPath(moved)).hasValue());
    EXPECT_TRUE(listTree(m_offload).empty());
    EXPECT_EQ(listTree(moved).size(), 5u);
    EXPECT_EQ(Manager::getOffloadDirectory().genericStr().toStdString(), moved.string());
    // A smaller limit reads levels back until the rest fits.
    ASSERT_TRUE(Manager::updateCache(true, 50.0f / 1073741824.0f, NONE, toPath(moved)).hasValue());
    // A limit of 50 bytes cannot hold level 0 with its 96. Levels 1 to 3 would fit with 33 bytes,
    // but they come back too, as the levels on disk start at the finest.
    EXPECT_EQ(t->offloadedLevelCount(), 0);
    EXPECT_EQ(Manager::getOffloadedBytes(), 0);
    // Off: nothing out of core, and new textures stay in memory.
    ASSERT_TRUE(Manager::updateCache(true, 1e6f / 1073741824.0f, NONE, toPath(moved)).hasValue());
    // Raising the limit sends the levels of the existing texture out again, without loading it
    // anew.
    EXPECT_EQ(t->offloadedLevelCount(), 4);
    ASSERT_TRUE(Manager::updateCache(false, NONE, NONE, toPath(moved)).hasValue());
    EXPECT_EQ(t->offloadedLevelCount(), 0);
    EXPECT_TRUE(listTree(moved).empty());
    EXPECT_EQ(load()->offloadedLevelCount(), 0);
}

TEST_F(OutOfCore, UnusableFoldersAreRefused) {
    budget(1e6f);
    const std::unique_ptr<ImageTexture> t = load();
    fs::create_directories(m_folder / "elsewhere");
    // The link leads to a usable folder of the same user, so a refusal can only be due to the link
    // itself.
    fs::create_symlink(m_folder / "elsewhere", m_folder / "link");
    const Norix::Expected<std::true_type, String> refused =
        Manager::updateCache(true, NONE, NONE, toPath(m_folder / "link"));
    ASSERT_FALSE(refused.hasValue());
    EXPECT_EQ(refused.error().toStdString(),
              "Unable to store files in the given out-of-core textures folder: " + (m_folder / "link").string());
    // A refused folder does not replace the one in use, and nothing was written through the link
    // into its target.
    EXPECT_EQ(Manager::getOffloadDirectory().genericStr().toStdString(), m_offload.string());
    EXPECT_EQ(t->offloadedLevelCount(), 4); // not in the cache: left alone
    EXPECT_FALSE(Manager::isOffloadLimited());
    EXPECT_TRUE(fs::is_empty(m_folder / "elsewhere"));
    // Giving a folder to another user needs root, so other users skip this part. Root may write
    // there regardless of permissions, which means that the refusal must come from comparing the
    // owner.
    if (::geteuid() == 0) {
        fs::create_directories(m_folder / "foreign");
        ASSERT_EQ(::chown((m_folder / "foreign").c_str(), 65534, 65534), 0);
        EXPECT_FALSE(Manager::canStoreFilesIn(toPath(m_folder / "foreign")));
    }
}

TEST(OffloadLimit, SettingsAreClampedExplicitly) {
    const fs::path folder = TextureTest::makeTemporaryFolder("tintwork_limit");
    const Norix::Io::Path path = toPath(folder);
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A disabled cache gives 0 and an enabled one without settings gives the maximum. NaN, a
    // negative cap or a share above 100 gives 0, and 1e30 GiB saturates instead of overflowing the
    // integer. The last case expects its 0.5 GiB cap to bind, so the disk needs at least that much
    // free space.
    struct Case {
        bool enable;
        Norix::Optional<float> gib, percent;
        int64_t expected;
    } cases[] = {
        {false, 1.0f, NONE, 0},        {true, NONE, NONE, kMax},     {true, 1.0f, NONE, 1073741824},
        {true, nan, NONE, 0},          {true, -2.0f, NONE, 0},       {true, 1e30f, NONE, kMax},
        {true, NONE, 101.0f, 0},       {true, NONE, nan, 0},         {true, 0.5f, 0.0f, 536870912},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Manager::computeOffloadLimit(c.enable, c.gib, c.percent, path), c.expected);
    }
    // No reserve: at most what the disk offers now.
    const int64_t free = Manager::computeOffloadLimit(true, NONE, 0.0f, path);
    EXPECT_GT(free, 0);
    EXPECT_LT(free, kMax);
    // Both settings: the smaller of the cap and the free space less the reserve (10 % of the whole
    // disk), whichever binds; the free space moves a little between the calls.
    const fs::space_info disk = fs::space(folder);
    const double reserve = double(disk.capacity) * 0.10;
    const double spare = double(disk.available) - reserve;
    // Other processes may write to the disk between the query here and the calls below, so results
    // that depend on free space are compared within 256 MiB.
    constexpr double kDrift = 256.0 * 1048576.0;
    // The exact comparison holds only where the cap is clearly the smaller side. With 100 GiB in
    // all and 30 free, the reserve is 10 and the spare 20, so 1 GiB binds; a nearly full disk
    // skips the check.
    if (spare > 1073741824.0 + kDrift) {
        EXPECT_EQ(Manager::computeOffloadLimit(true, 1.0f, 10.0f, path), 1073741824);
    }
    // A cap of 1e9 GiB still fits in the integer but exceeds the disk, so the free space less the
    // reserve decides. With less free than the reserve, the result is 0 and not negative.
    const int64_t bound = Manager::computeOffloadLimit(true, 1e9f, 10.0f, path);
    EXPECT_NEAR(double(bound), std::max(0.0, spare), kDrift);
    EXPECT_EQ(Manager::computeOffloadLimit(true, 1.0f, 100.0f, path), 0);
    // A negative share adds its bytes to the free space.
    const int64_t widened = Manager::computeOffloadLimit(true, NONE, -10.0f, path);
    EXPECT_NEAR(double(widened), double(disk.available) + reserve, kDrift);
    fs::remove_all(folder);
}

TEST_F(OutOfCore, StaleFoldersOfThisUserAndOfEndedProcessesOnly) {
    ASSERT_TRUE(Manager::updateCache(false, NONE, NONE, toPath(m_offload)).hasValue());
    // The parent process serves as a running process other than this one, so its folder has to
    // survive.
    const std::string running = std::to_string(::getppid());
    // Each name fails to point to a running process in its own way: an id too large to be in use,
    // text instead of a number, no separator after the number, and no number at all. All four
    // folders are expected to go.
    const char* const names[] = {"999999999_a", "abc_b", "123", "_c"};
    for (const char* name : names) {
        fs::create_directories(m_offload / (kPrefix + name));
        TextureTest::writeFile(m_offload / (kPrefix + name) / "Irrin_Mip_Map_0.data", {1, 2});
    }
    // The level pattern matches an empty level text too.
    TextureTest::writeFile(m_offload / (kPrefix + "999999999_a") / "Irrin_Mip_Map_.data", {3});
    // A running id spelled otherwise than a process id is written is no running id.
    fs::create_directories(m_offload / (kPrefix + "0" + running + "_padded"));
    // This process's own id does not protect a folder: it is missing from the expected list below
    // although the process is running.
    fs::create_directories(m_offload / (kPrefix + kPid + "_own"));
    fs::create_directories(m_offload / (kPrefix + running + "_other"));
    TextureTest::writeFile(m_offload / (kPrefix + running + "_other") / "Irrin_Mip_Map_0.data", {1});
    fs::create_directories(m_folder / "target");
    TextureTest::writeFile(m_folder / "target" / "Irrin_Mip_Map_0.data", {1});
    // The name alone would mark this entry as stale. It stays because it is a link, and the file
    // in its target must not be touched either.
    fs::create_directory_symlink(m_folder / "target", m_offload / (kPrefix + "999999998_link"));
    fs::create_directories(m_offload / "unrelated");
    Manager::removeStaleOutOfCoreFiles();
    std::vector<std::string> kept = {kPrefix + "999999998_link ->", kPrefix + running + "_other/",
                                     kPrefix + running + "_other/Irrin_Mip_Map_0.data 1", "unrelated/"};
    // The place of the parent's id among the other names depends on its digits, so the expected
    // list is sorted like the listing.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(listTree(m_offload), kept);
    EXPECT_TRUE(fs::exists(m_folder / "target" / "Irrin_Mip_Map_0.data"));
}

TEST_F(OutOfCore, ReportAndCsv) {
    ASSERT_TRUE(Manager::updateCache(false, NONE, NONE, toPath(m_offload)).hasValue());
    EXPECT_EQ(Manager::getStatsAndSaveReport().toStdString(), "");
    const fs::path csvPath = TextureTest::LibraryInFolder::root / "data" / "IrrinRenderer" / "textureStats.csv";
    // Removes a file from earlier runs, so that its absence after the next call shows that a
    // disabled cache writes no CSV.
    fs::remove(csvPath);
    EXPECT_EQ(Manager::getStatsAndSaveReport().toStdString(), "");
    EXPECT_FALSE(fs::exists(csvPath));
    budget(100.0f);
    const Norix::SharedPtr<ImageTexture> t =
        Norix::ImageTextureCache::getOrCreate(TextureTest::fileSource(m_folder / "ramp.tga"), raw());
    ASSERT_EQ(t->offloadedLevelCount(), 1);
    // Loading has just written level 0 to disk, which may have added to the off-loading time.
    // Clearing the times afterwards makes the 0:00:00 fields in the CSV predictable.
    Manager::resetStats();
    // Level 0 is out, so 24 + 6 + 3 = 33 of 129 bytes are loaded, which is 25.58 %, in 3 of 4
    // levels. The space after "3/4" is part of the format.
    const std::string expected = "Loaded mip maps size: 33 B out of 129 B (25.58%)\n\n"
                                 "The heaviest textures are:\n"
                                 "[Name] [Resolution] [Loaded/Total size] [Loaded/Total mip map levels]\n"
                                 "ramp.tga 8x4 33 B/129 B 3/4 \n"
                                 "\nAdditional texture statistics were dumped in this file:\n" +
                                 csvPath.string();
    // Without the application-data folder the write fails quietly; the
    // report still names the file, and no folder is made for it.
    fs::remove_all(csvPath.parent_path());
    EXPECT_EQ(Manager::getStatsAndSaveReport().toStdString(), expected);
    EXPECT_FALSE(fs::exists(csvPath.parent_path()));
    fs::create_directories(csvPath.parent_path());
    EXPECT_EQ(Manager::getStatsAndSaveReport().toStdString(), expected);
    // The expected text starts with the UTF-8 byte order mark, and the texture's row ends with a
    // comma, unlike its heading; both belong to the exact comparison.
    const Bytes csv = readAll(csvPath);
    // The foundation's text writer ends lines with CR LF.
    EXPECT_EQ(std::string(csv.begin(), csv.end()), "\xEF\xBB\xBF"
                                                   "Loaded mip maps size, Total mip maps size\r\n"
                                                   "33 B,129 B\r\n"
                                                   "Offloading time, Reloading time\r\n"
                                                   "0:00:00,0:00:00\r\n"
                                                   "Name, Resolution, Loaded size, Total size, Loaded levels, Total levels\r\n"
                                                   "ramp.tga,8x4,33 B,129 B,3,4,\r\n");
}

} // namespace
