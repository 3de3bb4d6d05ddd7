/*
 * Tests the system queries in two ways. Functions that take their raw data as arguments, such as
 * cpuFeaturesOf, osVersionOf and getCpuCacheInfoFrom, get fixed input and must give exact answers.
 * Functions that read the running machine are held to bounds and relations instead, because their
 * values differ from host to host.
 */
#include <cstdlib>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <string>

#include <gtest/gtest.h>

#include "NorixLib/common/Diagnostics.h"
#include "NorixLib/platform/SystemInformation.h"
#include "NorixLib/string/StringUtils.h"
#include "NorixLib/platform/Uuid.h"

using namespace Norix;

TEST(Uuid, UniqueVersionFourTexts) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string uuid = generateUuidAsString().toStdString();
        // Stops the test here, because the fixed positions below would read past the end of a
        // shorter text.
        ASSERT_EQ(uuid.size(), 36u);
        // The dashes part groups of 8, 4, 4, 4 and 12 digits: 32 digits and 4 dashes make 36.
        for (size_t at : {8u, 13u, 18u, 23u}) {
            EXPECT_EQ(uuid[at], '-');
        }
        // Position 14 opens the third group and holds the version. Position 19 opens the fourth,
        // whose top two bits are 10, which leaves only 8, 9, a or b.
        EXPECT_EQ(uuid[14], '4');
        EXPECT_NE(std::string("89ab").find(uuid[19]), std::string::npos);
        EXPECT_EQ(uuid.find_first_not_of("0123456789abcdef-"), std::string::npos);
        seen.insert(uuid);
    }
    // The set drops duplicates, so a size of 100 means that no text came twice.
    EXPECT_EQ(seen.size(), 100u);
    EXPECT_FALSE(secureRandom(nullptr, 4));
}

TEST(SystemInformation, FromTheSystem) {
    const SystemInformation info = getSystemInformation();
    EXPECT_FALSE(info.operatingSystem.isEmpty());
    EXPECT_FALSE(info.kernelRelease.isEmpty());
    EXPECT_GE(info.logicalProcessors, 1);
    EXPECT_GT(info.totalMemoryBytes, 0u);
    EXPECT_LE(info.availableMemoryBytes, info.totalMemoryBytes);
}

TEST(SystemInformation, FeatureBitsNeedTheAvxState) {
    const uint32_t sse41 = 1u << 19;
    const uint32_t avx = 1u << 28;
    // Bit 26 says that the processor has XSAVE, bit 27 that the system has turned it on.
    const uint32_t xsave = (1u << 26) | (1u << 27);
    const uint32_t avx2 = 1u << 5;
    EXPECT_TRUE(cpuFeaturesOf(sse41, 0, 0).has(CpuFeatures::Sse41));
    // AVX bits without the system's saved state count as no AVX.
    EXPECT_FALSE(cpuFeaturesOf(avx | xsave, avx2, 0x2).has(CpuFeatures::Avx));
    // The other way round: the saved state is complete in 0x7, but the two XSAVE bits are absent,
    // so AVX2 is not reported either.
    EXPECT_FALSE(cpuFeaturesOf(avx, avx2, 0x7).hasAny(Flags<CpuFeatures>(CpuFeatures::Avx2)));
    // Bits 3 and 8 of the second word are the ones read back as Bmi1 and Bmi2 below.
    const Flags<CpuFeatures> full = cpuFeaturesOf(avx | xsave, avx2 | (1u << 3) | (1u << 8), 0x7);
    EXPECT_TRUE(full.has(CpuFeatures::Avx) && full.has(CpuFeatures::Avx2));
    EXPECT_TRUE(full.has(CpuFeatures::Bmi1) && full.has(CpuFeatures::Bmi2));
    // This machine: the library itself needs SSE 4.1.
    EXPECT_TRUE(getCpuFeatures().has(CpuFeatures::Sse41));
    EXPECT_NE(getCpuVendor(), CpuVendor::Unknown);
}

TEST(SystemInformation, VersionsAndLanguages) {
    // A release text with the version expected from it. 255 marks a part that could not be read:
    // 300 is above the range, and "x" is no number, yet the minor after each is still read. "7"
    // has no dot, and both parts become 255.
    struct Case {
        const char* release;
        int major;
        int minor;
    };
    for (const Case& c : {Case{"6.1.0-18-amd64", 6, 1}, Case{"5.15", 5, 15}, Case{"7", 255, 255},
                          Case{"300.2", 255, 2}, Case{"x.4", 255, 4}}) {
        const OsVersion version = osVersionOf(c.release);
        EXPECT_EQ(version.major, c.major) << c.release;
        EXPECT_EQ(version.minor, c.minor) << c.release;
    }
    // The language is the part before '_' or '-', in lower case. Two and three letters are
    // accepted; "C" has only one and gives the length error.
    EXPECT_EQ(languageOfLocaleName("en_US.UTF-8")->toStdString(), "en");
    EXPECT_EQ(languageOfLocaleName("DE-at")->toStdString(), "de");
    EXPECT_EQ(languageOfLocaleName("ast_ES")->toStdString(), "ast");
    EXPECT_EQ(languageOfLocaleName("C").error().toStdString(),
              "The language code retrieved from the locale name had incorrect length");
    EXPECT_EQ(languageOfLocaleName("").error().toStdString(),
              "Failed to retrieve user default locale with GetUserDefaultLocaleName.");
    EXPECT_FALSE(getComputerName().isEmpty());
    EXPECT_NE(getOsInfoString()->toStdString().find('('), std::string::npos);
}

TEST(SystemInformation, CachesMemoryAndProcesses) {
    char name[] = "/tmp/norix_cache_XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const std::string root = name;
    // Writes one cache folder in the layout Linux uses under sysfs: index0, index1 and so on, each
    // with one-line files. The streams are temporaries, so each file is flushed and closed at the
    // end of its statement, before anything reads it.
    const auto cache = [&](int index, const char* level, const char* line, const char* size) {
        const std::string folder = root + "/index" + std::to_string(index);
        ::mkdir(folder.c_str(), 0700);
        std::ofstream(folder + "/level") << level << "\n";
        std::ofstream(folder + "/coherency_line_size") << line << "\n";
        std::ofstream(folder + "/size") << size << "\n";
    };
    cache(0, "1", "64", "48K"); // data
    cache(1, "1", "64", "32K"); // instruction: the first of a level wins
    cache(2, "2", "64", "2048K");
    cache(10, "3", "64", "30M"); // ordered by number, not by name
    const auto table = getCpuCacheInfoFrom(root);
    // Four folders give three entries, because index0 and index1 are both level 1. The 48K of
    // index0 is kept, which is 49152 bytes.
    ASSERT_EQ(table.size(), 3);
    EXPECT_EQ(table.find(CacheLevel::L1)->second.size, 48 * 1024);
    EXPECT_EQ(table.find(CacheLevel::L2)->second.lineSize, 64);
    EXPECT_EQ(table.find(CacheLevel::L3)->second.size, 30 * 1024 * 1024);
    EXPECT_EQ(std::system(("rm -rf '" + root + "'").c_str()), 0);

    const SystemProcessorInformation processors = getSystemProcessorInformation();
    EXPECT_GE(processors.packageCount, 1);
    // Each package has at least one core and each core at least one logical processor, so the
    // counts can only grow in this order.
    EXPECT_GE(processors.coreCount, processors.packageCount);
    EXPECT_GE(processors.logicalProcessorCount, processors.coreCount);

    EXPECT_GT(*getSystemPhysicalMemorySize(), 0u);
    // The virtual size counts swap on top of physical memory, so without swap the two may be
    // equal.
    EXPECT_GE(*getSystemVirtualMemorySize(), *getSystemPhysicalMemorySize());
    EXPECT_GT(*getProcessUsedVirtualMemory(), 0u);
    EXPECT_FALSE(getRamFrequency().hasValue());

    const Stack<ProcessInfo> processes = listRunningProcesses();
    bool self = false;
    for (const ProcessInfo& process : processes) {
        // The test's own process is the one entry that is certain to be running.
        self = self || process.pid == uint32_t(::getpid());
    }
    EXPECT_TRUE(self);
    // The executable's whole file name, longer than the kernel's 15 bytes.
    EXPECT_TRUE(isProcessRunning(String(u"norix_systeminfo_test")));
    EXPECT_TRUE(isProcessRunning(String(u"NORIX_SystemInfo_Test"))); // names compare without regard to case
    EXPECT_FALSE(isProcessRunning(String(u"no-such-program-here")));
}

TEST(SystemInformation, MemoryStatisticsReportVirtualizedAndPhysicalRam) {
    const std::string report = Norix::getFormattedMemoryStatistics(u"Tester").toStdString();
    const std::string lines[] = {" of virtualized* RAM used by Tester", " of virtualized* RAM used by all running applications",
                                 " of physical RAM installed on system", " of virtualized* RAM provided by OS", "",
                                 "* virtualized RAM means physical RAM + swap file on HDD/SSD"};
    // Start of the line being checked; it moves past each newline in turn.
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t end = report.find('\n', at);
        ASSERT_NE(end, std::string::npos) << report;
        const std::string got = report.substr(at, end - at);
        EXPECT_TRUE(got.ends_with(line)) << got;
        if (!line.empty() && line[0] == ' ') {
            // A size first ("1.5 GB"), never a failure on this system.
            EXPECT_EQ(got.find_first_of("0123456789"), 0u) << got;
            EXPECT_EQ(got.find("<ERROR"), std::string::npos) << got;
        }
        at = end + 1;
    }
    // After the last expected line the position must be the end of the report, so extra lines fail
    // here.
    EXPECT_EQ(at, report.size());
    // The two inner finds step over the first two newlines, so the substring starts at the third
    // line. rfind with position 0 can match only at the very start, which makes this a starts-with
    // check on the formatted physical size.
    EXPECT_EQ(report.substr(report.find('\n', report.find('\n') + 1) + 1).rfind(
                  Norix::Str::getFormattedMemorySize(*getSystemPhysicalMemorySize()).toStdString() +
                      " of physical RAM installed on system\n",
                  0),
              0u);
}
