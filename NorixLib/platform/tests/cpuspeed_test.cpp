// The clock sampler on small fake cpufreq and cpuinfo trees; the monitor on
// the library's timed-callback thread.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>

#include <gtest/gtest.h>

#include "NorixLib/common/Lib.h"
#include "NorixLib/platform/CpuSpeedMonitor.h"

using namespace Norix;

namespace {

// Gives a test its own folder below /tmp holding a fake cpu tree and, if the test writes one, a
// cpuinfo file. The samplers are pointed at it through sources(), so the results do not depend on
// the machine's processor.
class CpuSpeedTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/norix_cpuspeed_XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        m_root = name;
        ::mkdir((m_root + "/cpu").c_str(), 0700);
    }
    void TearDown() override { EXPECT_EQ(std::system(("rm -rf '" + m_root + "'").c_str()), 0); }

    void write(const std::string& relative, const std::string& text) {
        std::ofstream(m_root + "/" + relative) << text;
    }
    // Clocks are in kHz, as cpufreq gives them. A baseKhz of 0 leaves base_frequency out, a file
    // that not every driver offers.
    void addCpu(int index, int curKhz, int maxKhz, int baseKhz) {
        const std::string folder = "cpu/cpu" + std::to_string(index);
        ::mkdir((m_root + "/" + folder).c_str(), 0700);
        ::mkdir((m_root + "/" + folder + "/cpufreq").c_str(), 0700);
        write(folder + "/cpufreq/scaling_cur_freq", std::to_string(curKhz) + "\n");
        write(folder + "/cpufreq/cpuinfo_max_freq", std::to_string(maxKhz) + "\n");
        if (baseKhz > 0) {
            write(folder + "/cpufreq/base_frequency", std::to_string(baseKhz) + "\n");
        }
    }
    CpuSpeedSampler::Sources sources(int64_t intervalMs) const {
        return CpuSpeedSampler::Sources{m_root + "/cpu", m_root + "/cpuinfo", intervalMs};
    }
    std::string m_root;
};

} // namespace

TEST_F(CpuSpeedTest, SamplesTheMeanCurrentClock) {
    addCpu(0, 3000000, 4000000, 2000000);
    addCpu(1, 1000000, 4000000, 2000000);
    write("cpu/cpufreq", ""); // not a cpuN entry
    CpuSpeedSampler sampler(sources(0));
    const Expected<double, String> mhz = sampler.getCurrent();
    ASSERT_TRUE(mhz.hasValue()) << mhz.error().toStdString();
    // (3000000 + 1000000) / 2 = 2000000 kHz, which is 2000 MHz, or 50 percent of the 4000 MHz
    // maximum in the counters below.
    EXPECT_DOUBLE_EQ(*mhz, 2000.0);
    const std::string info = sampler.getDebugInfo().toStdString();
    EXPECT_NE(info.find("Counter mMaxFrequencyPercent:\nsamples: 50\n  timers: "), std::string::npos) << info;
    EXPECT_NE(info.find("Counter mProcessorFrequency:\nsamples: 2000\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Counter mProcessorPerformance:\nsamples: 50\n"), std::string::npos) << info;
    EXPECT_NE(info.find("): 0x0\n"), std::string::npos) << info;
}

TEST_F(CpuSpeedTest, FallsBackToCpuInfoAndFailsWithoutCounters) {
    // No cpuN folder exists here, so the clock comes from the cpuinfo text: (2600 + 2400) / 2 =
    // 2500 MHz.
    write("cpuinfo", "processor\t: 0\ncpu MHz\t\t: 2600.000\nprocessor\t: 1\ncpu MHz\t\t: 2400.000\n");
    CpuSpeedSampler fromInfo(sources(0));
    EXPECT_DOUBLE_EQ(*fromInfo.getCurrent(), 2500.0);

    std::remove((m_root + "/cpuinfo").c_str());
    CpuSpeedSampler none(sources(0));
    EXPECT_EQ(none.getCurrent().error().toStdString(), "Collecting new frequency sample failed.");
    EXPECT_NE(none.getDebugInfo().toStdString().find("): 0x2\n"), std::string::npos); // ENOENT
}

TEST_F(CpuSpeedTest, TooSoonAndRecordCap) {
    addCpu(0, 2000000, 2000000, 0);
    // Even the first call is refused with a 60 s interval, so the wait does not need an earlier
    // successful sample.
    CpuSpeedSampler slow(sources(60000));
    EXPECT_EQ(slow.getCurrent().error().toStdString(), "Called too soon, there was not 1s yet between two samples.");

    CpuSpeedSampler fast(sources(0));
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(fast.getCurrent().hasValue());
    }
    const std::string info = fast.getDebugInfo().toStdString();
    // Finds the first samples line of the text; 249 commas separate 250 values, so 50 of the 300
    // samples were dropped.
    const size_t start = info.find("samples: ");
    const std::string line = info.substr(start, info.find('\n', start) - start);
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 249); // 250 values
}

TEST_F(CpuSpeedTest, MonitorAveragesOnTheTimerThread) {
    addCpu(0, 1500000, 3000000, 0);
    // The monitors below sample on the library's timer thread, so the library is started before
    // them and shut down after both scopes have destroyed theirs.
    Lib::startup();
    {
        CpuSpeedMonitor monitor(5, sources(0));
        EXPECT_TRUE(monitor.isStarted());
        // The average is 0 until a first sample arrives; the loop waits up to about two seconds
        // for it. With a constant 1500000 kHz the mean is 1500 MHz however many samples were
        // taken.
        for (int i = 0; i < 1000 && monitor.getCurrentAverage() == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_DOUBLE_EQ(monitor.getCurrentAverage(), 1500.0);
        monitor.stop();
        EXPECT_FALSE(monitor.isStarted());
        EXPECT_DOUBLE_EQ(monitor.getCurrentAverage(), 1500.0); // kept across stop
    }
    {
        CpuSpeedMonitor failing(5, CpuSpeedSampler::Sources{m_root + "/none", m_root + "/none", 0});
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(failing.getCurrentAverage(), 0.0); // failed samples are dropped
    }
    Lib::shutdown();
}
