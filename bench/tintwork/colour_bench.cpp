// Colour conversion and LUT costs against OpenColorIO doing the same work,
// one thread each side: the built-in srgb -> acescg whole-image transform
// (and the OpenColorIO-backed manager's) against an OpenColorIO CPU
// processor applying the same matrix to a packed 4K RGBA float image
// (targets 1.5x and 3x); Lut::map of a 33^3 ".cube" against OpenColorIO's
// tetrahedral FileTransform of the file (1.5x), its load against building
// that processor (2x); 3D inverse builds of 17^3 to 129^3, serial and
// parallel. Cases whose work runs on worker threads are timed by the wall
// clock. Before timing, each case with a peer checks on a sample that both
// sides compute the same colours (within 1e-3 for the image matrices, whose
// coefficients the configuration gives to six digits, and 1e-4 for the
// LUT lookups) and fails when they do not. The files are written below a
// temporary folder that is removed when the program ends.

#include <OpenColorIO/OpenColorIO.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "NorixLib/thread/Scheduler.h"
#include "Tintwork/Startup.h"
#include "Tintwork/colorManagement/BuiltInColorSpaceManager.h"
#include "Tintwork/colorManagement/OcioColorSpaceManager.h"
#include "Tintwork/colorMappingOperators/Lut.h"

namespace {

namespace OCIO = OCIO_NAMESPACE;
using namespace Norix;

constexpr int kWidth = 3840, kHeight = 2160;

struct Library {
    Library() { Tintwork::startup(); }
    ~Library() { Tintwork::shutdown(); }
};
// Cases call this before anything else of the library. Local statics are destroyed in reverse
// order of construction, so a scheduler first used after this call is gone before shutdown runs.
Library& library() {
    static Library started;
    return started;
}

// A single worker keeps the library's side to one thread, to match the peer's apply on the calling
// thread.
Scheduler& oneThread() {
    static Scheduler scheduler(String(u"bench one"), SchedulerWorkerThreadPriority::Normal, Optional<int>(1));
    return scheduler;
}

std::vector<float> image() {
    std::vector<float> pixels(size_t(kWidth) * kHeight * 4);
    // The period of 97 shares no factor with the four lanes, so each lane runs through all 97
    // values from 0 to 1, alpha included.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = float(i % 97) / 96.0f;
    return pixels;
}

/// The benchmark's own temporary folder, removed at exit.
class WorkDir {
public:
    // The process id keeps runs going on at the same time out of each other's folder.
    WorkDir() : m_path(std::filesystem::temp_directory_path() / ("tintwork_colour_bench_" + std::to_string(getpid()))) {
        std::filesystem::create_directories(m_path);
    }
    ~WorkDir() {
        // The error_code overload reports failure without throwing, which matters in a destructor;
        // a folder that cannot be removed is left behind.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

const std::filesystem::path& workDir() {
    // The folder is created on the first request, so runs of cases that need no file leave the
    // disk alone. The returned reference stays valid until exit.
    static const WorkDir dir;
    return dir.path();
}

/// The largest difference of the colour lanes of two pixel arrays.
float largestDifference(const float* a, const float* b, size_t pixels) {
    float worst = 0.0f;
    for (size_t i = 0; i < pixels * 4; ++i) {
        // Every fourth float is alpha and is left out, so callers may put anything there.
        if (i % 4 != 3) worst = std::max(worst, std::fabs(a[i] - b[i]));
    }
    return worst;
}

/// Fails the case when the two sides' results differ by more than `tolerance`.
bool sameWork(benchmark::State& state, float difference, float tolerance) {
    if (difference <= tolerance) return true;
    // After this call the benchmark must not go on to its timing loop, which is why callers return
    // when they get false.
    state.SkipWithError(("the result differs from its peer's by " + std::to_string(difference)).c_str());
    return false;
}

// Writes the table once per size and hands back the same path afterwards. n must be at least 2,
// since the coordinates are divided by n - 1.
std::string writeCube(int n) {
    const std::filesystem::path file = workDir() / ("c" + std::to_string(n) + ".cube");
    if (!std::filesystem::exists(file)) {
        std::ofstream out(file);
        // Red varies fastest, as the format requires. For n = 33, grid point 16 is 0.5 on each
        // axis and gives about 0.574, 0.5 and 0.435. The stream closes at the end of this block,
        // so the file is complete before its path is returned.
        out << "LUT_3D_SIZE " << n << "\n";
        for (int b = 0; b < n; ++b)
            for (int g = 0; g < n; ++g)
                for (int r = 0; r < n; ++r)
                    out << std::pow(r / float(n - 1), 0.8f) << " " << g / float(n - 1) << " "
                        << std::pow(b / float(n - 1), 1.2f) << "\n";
    }
    return file.string();
}

std::string writeConfig() {
    const std::filesystem::path file = workDir() / "config.ocio";
    // The temporary stream is flushed and closed at the end of this statement. srgb has no
    // transform and so equals the reference space, which makes srgb to acescg exactly the one
    // matrix below. Its coefficients must stay equal to those in ocioMatrix, or the agreement
    // check compares different work.
    std::ofstream(file) << R"(ocio_profile_version: 2
roles:
  default: srgb
  scene_linear: srgb
file_rules:
  - !<Rule> {name: Default, colorspace: default}
displays:
  sRGB:
    - !<View> {name: Raw, colorspace: srgb}
colorspaces:
  - !<ColorSpace>
    name: srgb
    encoding: scene-linear
  - !<ColorSpace>
    name: acescg
    encoding: scene-linear
    from_scene_reference: !<MatrixTransform> {matrix: [0.613128, 0.339522, 0.047403, 0, 0.070105, 0.916356, 0.013456, 0, 0.020585, 0.109560, 0.869784, 0, 0, 0, 0, 1]}
)";
    return file.string();
}

// The same row-major coefficients as the matrix in writeConfig, applied without any configuration
// file. Float input and output match the packed images of the callers.
OCIO::ConstCPUProcessorRcPtr ocioMatrix() {
    auto transform = OCIO::MatrixTransform::Create();
    const double m[16] = {0.613128, 0.339522, 0.047403, 0, 0.070105, 0.916356, 0.013456, 0,
                          0.020585, 0.109560, 0.869784, 0, 0, 0, 0, 1};
    transform->setMatrix(m);
    auto config = OCIO::Config::CreateRaw();
    return config->getProcessor(transform)->getOptimizedCPUProcessor(OCIO::BIT_DEPTH_F32, OCIO::BIT_DEPTH_F32,
                                                                    OCIO::OPTIMIZATION_DEFAULT);
}

/// The transform against the peer's matrix processor on the image's first rows.
bool imageAgreesWithPeer(benchmark::State& state, const IColorSpaceTransform& t) {
    constexpr int kRows = 4;
    std::vector<float> ours = image(), theirs;
    ours.resize(size_t(kWidth) * kRows * 4);
    // Both sides work in place, so the peer needs its own copy, taken before the transform
    // overwrites the first. The sample is 3840 x 4 pixels, or 61440 floats.
    theirs = ours;
    // The view counts bytes, hence the factor 4 for the size of a float. The descriptor must
    // describe the same extent: 3840 * 4 pixels of 16 bytes make 245760.
    t.applyForwardTransform(ArrayView<uint8_t>(reinterpret_cast<uint8_t*>(ours.data()), int64_t(ours.size() * 4)),
                            Image::Descriptor{{kWidth, kRows}, Image::PixelFormat::RgbaFloat}, oneThread());
    OCIO::PackedImageDesc desc(theirs.data(), kWidth, kRows, 4);
    ocioMatrix()->apply(desc);
    return sameWork(state, largestDifference(ours.data(), theirs.data(), size_t(kWidth) * kRows), 1e-3f);
}

void runImage(benchmark::State& state, const IColorSpaceTransform& t) {
    // The check comes before the full image is built, so a disagreement ends the case without any
    // timing.
    if (!imageAgreesWithPeer(state, t)) return;
    std::vector<float> pixels = image();
    const Image::Descriptor descriptor{{kWidth, kHeight}, Image::PixelFormat::RgbaFloat};
    for (auto _ : state) {
        t.applyForwardTransform(ArrayView<uint8_t>(reinterpret_cast<uint8_t*>(pixels.data()), int64_t(pixels.size() * 4)),
                                descriptor, oneThread());
        benchmark::DoNotOptimize(pixels.data());
    }
    // The iteration count is 64 bits wide and stands first, so the product is computed in 64 bits.
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BuiltInImage(benchmark::State& state) {
    library();
    const BuiltInColorSpaceManager manager;
    // The pointer returned by getTransform is a temporary that lives until the end of this
    // statement, which covers the whole run.
    runImage(state, *manager.getTransform(ColorSpaceId(String(u"srgb")), ColorSpaceId(String(u"acescg"))));
}
BENCHMARK(BuiltInImage)->Unit(benchmark::kMillisecond)->UseRealTime();

void OcioManagerImage(benchmark::State& state) {
    library();
    const OcioColorSpaceManager manager(Io::Path(String::fromUtf8(writeConfig().c_str(), '?')));
    const auto transform = manager.getTransform(ColorSpaceId(String(u"srgb")), ColorSpaceId(String(u"acescg")));
    // A transform whose source is "identity" is taken as a sign that the configuration did not
    // provide the conversion. Stopping here names that cause instead of reporting a colour
    // difference later.
    if (transform->sourceSpace == ColorSpaceId(String(u"identity"))) {
        state.SkipWithError("the configuration gave no transform");
        return;
    }
    runImage(state, *transform);
}
BENCHMARK(OcioManagerImage)->Unit(benchmark::kMillisecond)->UseRealTime();

void OcioPackedImage(benchmark::State& state) {
    const OCIO::ConstCPUProcessorRcPtr processor = ocioMatrix();
    std::vector<float> pixels = image();
    OCIO::PackedImageDesc desc(pixels.data(), kWidth, kHeight, 4);
    for (auto _ : state) {
        processor->apply(desc);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(OcioPackedImage)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<Rgb> colours() {
    std::vector<Rgb> c(1 << 16);
    // The periods 251, 241 and 239 are distinct primes, so no triple repeats within the 65536
    // colours, and each channel reaches both 0 and 1.
    for (size_t i = 0; i < c.size(); ++i) c[i] = Rgb{float(i % 251) / 250.0f, float(i % 241) / 240.0f, float(i % 239) / 238.0f, 1};
    return c;
}

bool lutAgreesWithPeer(benchmark::State& state, const Lut& lut);
Lut loadCube33();

void LutMap33(benchmark::State& state) {
    library();
    const Lut lut = loadCube33();
    // Checking first keeps the timed loop for a table known to match the peer's on these same
    // colours.
    if (!lutAgreesWithPeer(state, lut)) return;
    const std::vector<Rgb> in = colours();
    for (auto _ : state) {
        for (const Rgb& c : in) benchmark::DoNotOptimize(lut.map(c));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(in.size()));
}
BENCHMARK(LutMap33);

OCIO::ConstCPUProcessorRcPtr ocioFile(const std::string& path) {
    auto transform = OCIO::FileTransform::Create();
    transform->setSrc(path.c_str());
    // The interpolation is set explicitly because the agreement check depends on both sides
    // blending the grid in the same way.
    transform->setInterpolation(OCIO::INTERP_TETRAHEDRAL);
    auto config = OCIO::Config::CreateRaw();
    return config->getProcessor(transform)->getOptimizedCPUProcessor(OCIO::BIT_DEPTH_F32, OCIO::BIT_DEPTH_F32,
                                                                    OCIO::OPTIMIZATION_DEFAULT);
}

/// Lut::map of the 33^3 file against the peer's processor of it, on the sample colours.
bool lutAgreesWithPeer(benchmark::State& state, const Lut& lut) {
    const OCIO::ConstCPUProcessorRcPtr processor = ocioFile(writeCube(33));
    std::vector<float> ours, theirs;
    // c is a copy because applyRGBA overwrites it; the library's lookup therefore has to read it
    // first. Both sides store 0 as the fourth lane to keep the four-float layout largestDifference
    // expects.
    for (Rgb c : colours()) {
        const Rgb mapped = lut.map(c);
        ours.insert(ours.end(), {mapped.r, mapped.g, mapped.b, 0.0f});
        processor->applyRGBA(&c.r);
        theirs.insert(theirs.end(), {c.r, c.g, c.b, 0.0f});
    }
    return sameWork(state, largestDifference(ours.data(), theirs.data(), ours.size() / 4), 1e-4f);
}

Lut loadCube33() {
    Lut lut;
    // LutLoad33 repeats these arguments in its timed loop. Change both together, or the table
    // checked is no longer the one timed.
    lut.initialize(Io::Path(String::fromUtf8(writeCube(33).c_str(), '?')), 1.0f, Flags<Lut::Params>::fromRaw(1), 2.2f, {});
    return lut;
}

void OcioFileMap33(benchmark::State& state) {
    library();
    if (!lutAgreesWithPeer(state, loadCube33())) return;
    const OCIO::ConstCPUProcessorRcPtr processor = ocioFile(writeCube(33));
    std::vector<Rgb> in = colours();
    for (auto _ : state) {
        // Taking each colour by value leaves the input untouched, so every pass looks up the same
        // colours.
        for (Rgb c : in) {
            processor->applyRGBA(&c.r);
            benchmark::DoNotOptimize(c);
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(in.size()));
}
BENCHMARK(OcioFileMap33);

void LutLoad33(benchmark::State& state) {
    library();
    const Io::Path path(String::fromUtf8(writeCube(33).c_str(), '?'));
    // Cleared before the check as well, so the table compared with the peer is loaded afresh.
    clearLutCache();
    if (!lutAgreesWithPeer(state, loadCube33())) return;
    for (auto _ : state) {
        // Without this, later iterations could be served from the cache and would not measure a
        // load. The clearing itself is part of the time.
        clearLutCache();
        Lut lut;
        benchmark::DoNotOptimize(lut.initialize(path, 1.0f, Flags<Lut::Params>::fromRaw(1), 2.2f, {}));
    }
}
BENCHMARK(LutLoad33)->Unit(benchmark::kMillisecond);

void OcioFileLoad33(benchmark::State& state) {
    library();
    clearLutCache();
    if (!lutAgreesWithPeer(state, loadCube33())) return;
    const std::string path = writeCube(33);
    for (auto _ : state) {
        // OpenColorIO keeps files it has read; dropping them makes each iteration read and parse
        // the table again before building the processor.
        OCIO::ClearAllCaches();
        benchmark::DoNotOptimize(ocioFile(path));
    }
}
BENCHMARK(OcioFileLoad33)->Unit(benchmark::kMillisecond);

void InverseBuild(benchmark::State& state) {
    library();
    const int n = int(state.range(0));
    Lut3D table(n * n * n, n);
    // Fills the grid with red fastest, by the same curves as writeCube. For n = 33, the point r =
    // 1, g = 2, b = 3 lands at 1 + 66 + 3267 = 3334. The largest table, 129^3, has 2146689
    // samples, well within an int.
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
                table.samples[r + n * g + n * n * b] =
                    Rgb{std::pow(r / float(n - 1), 0.8f), g / float(n - 1), std::pow(b / float(n - 1), 1.2f), 0};
    const bool parallel = state.range(1) != 0;
    for (auto _ : state) {
        // The constructor does the whole build, so each iteration makes a new object; reading its
        // samples keeps the work from being dropped.
        const InverseLut3D inverse(table, parallel);
        benchmark::DoNotOptimize(inverse.samples.data());
    }
}
// The first argument is the grid size and the second the parallel switch, which gives eight cases.
// Each runs a single iteration, so its figure is one measurement and not an average.
BENCHMARK(InverseBuild)
    ->ArgsProduct({{17, 33, 65, 129}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace
