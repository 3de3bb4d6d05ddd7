// Per-direction costs of the sky models and the clouds, the Prague data's
// load and cache hit, and the sky map's evaluator build. Hosek-Wilkie is measured against the same nine-coefficient
// formula written out here on precomputed coefficients (target at most
// 1.5x); the Prague data come from a constant file written sparse into a
// temporary folder.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Tintwork/SkyMap/AnalyticSkyModels.h"
#include "Tintwork/SkyMap/Clouds/Clouds.h"
#include "Tintwork/SkyMap/Clouds/CloudsDensity.h"
#include "Tintwork/SkyMap/PrgSkyModel.h"
#include "Tintwork/SkyMap/tools/SkyDataFileWriter.h"
#include "Tintwork/maps/SkyMapEvaluator.h"

namespace {

using namespace Norix;

// The sky models are timed over one fixed table of 1024 directions, and the cloud colour reuses it
// with its axes swapped. The Prague timings read a file that pragueFile() writes on first call,
// and the cloud timings share data loaded once by markedCloudsData(). Per-direction benchmarks set
// their model up before the loop and count 1024 items per iteration. The cold load and the
// evaluator build instead time a whole construction each time round.
constexpr int kDirections = 1024;

// The view vector has z up; cosTheta is its z and gamma its angle in radians to the fixed
// direction (0.6, 0, 0.8).
struct Direction {
    float cosTheta, gamma;
    Dir view;
};

const std::vector<Direction>& directions() {
    static const std::vector<Direction> out = [] {
        std::vector<Direction> d;
        for (int i = 0; i < kDirections; ++i) {
            // The index splits into 64 steps of theta and 16 of phi: i = 130 gives step 2 of
            // theta, about 0.048, and step 2 of phi, 0.785. Theta ends near 1.478, short of the
            // horizon at 1.571, so cosTheta stays positive, as the square root in the
            // straight-line formula needs.
            const float theta = 0.001f + 1.5f * float(i % 64) / 64.0f;
            const float phi = 6.28f * float(i / 64) / 16.0f;
            const Dir view(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
            // Rounding can push the dot product just past 1, where acos would return NaN; hence
            // the clamp.
            d.push_back({std::cos(theta), std::acos(std::clamp(view[0] * 0.6f + view[2] * 0.8f, -1.0f, 1.0f)), view});
        }
        return d;
    }();
    return out;
}

HosekSky hosekSky() {
    HosekSky sky;
    // 0.6435 is acos(0.8) in radians, the angle between the zenith and the direction that gamma is
    // measured from.
    sky.setup(3.0f, XYZ{0.2f, 0.2f, 0.2f, 0}, 0.6435f);
    return sky;
}

void BM_HosekPerDirection(benchmark::State& state) {
    const HosekSky sky = hosekSky();
    for (auto _ : state) {
        for (const Direction& d : directions()) {
            benchmark::DoNotOptimize(sky.eval(d.cosTheta, d.gamma));
        }
    }
    state.SetItemsProcessed(state.iterations() * kDirections);
}
BENCHMARK(BM_HosekPerDirection);

/// The baseline: the nine-coefficient formula of three channels and the colour matrix, inline.
void BM_HosekStraightLine(benchmark::State& state) {
    const HosekSky sky = hosekSky();
    // Borrows the coefficients that setup has already computed, so neither side of the comparison
    // times their derivation. The reference is valid only while sky lives.
    const HosekSkyModelState& s = sky.state;
    for (auto _ : state) {
        for (const Direction& d : directions()) {
            float xyz[3];
            const float cg = std::cos(d.gamma);
            const float sq = std::sqrt(d.cosTheta);
            for (int c = 0; c < 3; ++c) {
                const float* k = s.configs[c];
                const float q = k[8] * k[8] + 1.0f - 2.0f * k[8] * cg;
                // q * sqrt(q) is q to the power 1.5 without a call to pow. With k[8] = 0.5 and cg
                // = 1, q is 0.25 and chi is 2 / 0.125 = 16.
                const float chi = (1.0f + cg * cg) / (q * std::sqrt(q));
                // The added 0.01 keeps the exponent finite as cosTheta nears zero at the horizon.
                xyz[c] = (1.0f + k[0] * std::exp(k[1] / (d.cosTheta + 0.01f))) *
                         (k[2] + k[3] * std::exp(k[4] * d.gamma) + k[5] * cg * cg + k[6] * chi + k[7] * sq) *
                         s.radiances[c];
            }
            benchmark::DoNotOptimize(xyzToLinearSrgb(xyz[0], xyz[1], xyz[2]));
        }
    }
    state.SetItemsProcessed(state.iterations() * kDirections);
}
BENCHMARK(BM_HosekStraightLine);

void BM_PreethamPerDirection(benchmark::State& state) {
    PreethamSky sky;
    sky.setup(3.0f, 0.6435f);
    for (auto _ : state) {
        for (const Direction& d : directions()) {
            benchmark::DoNotOptimize(sky.eval(d.cosTheta, d.gamma));
        }
    }
    state.SetItemsProcessed(state.iterations() * kDirections);
}
BENCHMARK(BM_PreethamPerDirection);

void BM_RawafakePerDirection(benchmark::State& state) {
    RawafakeSky sky;
    sky.setup(1.0f, 0.2f, Rgb{0.5f, 0.6f, 0.7f, 0}, Rgb{0.06f, 0.23f, 0.52f, 0}, Rgb{3.0f, 2.0f, 1.0f, 0});
    for (auto _ : state) {
        for (const Direction& d : directions()) {
            // This model is given the cosine of gamma, not the angle, so one cos per direction is
            // part of the figure.
            benchmark::DoNotOptimize(sky.eval(d.cosTheta, std::cos(d.gamma)));
        }
    }
    state.SetItemsProcessed(state.iterations() * kDirections);
}
BENCHMARK(BM_RawafakePerDirection);

/// A constant sky file with the cells the benchmarks use, in a temporary folder.
class PragueFile {
public:
    PragueFile() {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string, and the
        // real folder name is known only after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "tintwork_skybench_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        s_folder = pattern;
        // The file holds this single cell, so the benchmarks that ask the cache for a cell must
        // ask for m_cell. It is declared further down but is already initialised when the
        // constructor body runs.
        const PrgSkyModelData::Configuration cells[] = {m_cell};
        SkyDataFileWriter::writeSkyFile(s_folder + "/sky.dat", SkyDataFileWriter::constant(0.5f), cells);
    }
    ~PragueFile() { std::filesystem::remove_all(s_folder); }
    // Static, so that its address can be given to a cache as a plain function. The path it returns
    // is right only once a PragueFile has been constructed.
    static SkyDataFileResult locate() {
        return Io::Path(String::fromUtf8((s_folder + "/sky.dat").c_str(), '?'));
    }
    PrgSkyModelData::Configuration m_cell{{0, 0, 0}, 2, 4};

private:
    static inline std::string s_folder;
};

PragueFile& pragueFile() {
    static PragueFile file;
    return file;
}

void BM_PraguePerDirection(benchmark::State& state) {
    PrgSkyModelData::Cache cache(&PragueFile::locate);
    PrgSkyModel model;
    // Called for its side effect: the file has to be on disk before init asks the cache for data.
    pragueFile();
    model.init(XYZ{0.3f, 0.3f, 0.3f, 0}, Dir(0.6f, 0.0f, 0.8f), Dir(0.0f, 0.0f, 1.0f), 3.2f, 150.0f, cache);
    for (auto _ : state) {
        for (const Direction& d : directions()) {
            // The table keeps only the cosine, so the acos that recovers theta is timed along with
            // the model.
            benchmark::DoNotOptimize(model.radiance(std::acos(d.cosTheta), d.view));
        }
    }
    state.SetItemsProcessed(state.iterations() * kDirections);
}
BENCHMARK(BM_PraguePerDirection);

void BM_PragueColdSliceLoad(benchmark::State& state) {
    const PrgSkyModelData::Configuration cell = pragueFile().m_cell;
    for (auto _ : state) {
        // A new cache per iteration has nothing to reuse, so every getOrLoad goes to the file. The
        // system may still serve that file from memory, so this is not a measure of the disk.
        PrgSkyModelData::Cache cache(&PragueFile::locate);
        benchmark::DoNotOptimize(cache.getOrLoad(cell).get());
    }
}
BENCHMARK(BM_PragueColdSliceLoad)->Unit(benchmark::kMillisecond);

void BM_PragueCacheHit(benchmark::State& state) {
    PrgSkyModelData::Cache cache(&PragueFile::locate);
    // Holding this reference keeps the loaded data alive through the loop, whether or not the
    // cache itself owns it.
    const SharedPtr<PrgSkyModelData> held = cache.getOrLoad(pragueFile().m_cell);
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.getOrLoad(pragueFile().m_cell).get());
    }
}
BENCHMARK(BM_PragueCacheHit);

// Writes the file, loads it and deletes it at once, so nothing may open it by path later. The
// static keeps the data at one address until exit, which the pointer stored in CloudsState relies
// on.
const CloudsData& markedCloudsData() {
    static const CloudsData data = [] {
        const std::string path = (std::filesystem::temp_directory_path() / "tintwork_skybench_clouds.dat").string();
        SkyDataFileWriter::writeCloudsFile(path, SkyDataFileWriter::kMarked);
        CloudsData loaded{SkyDataFileResult(Io::Path(String::fromUtf8(path.c_str(), '?')))};
        std::filesystem::remove(path);
        return loaded;
    }();
    return data;
}

void BM_CloudsDensity(benchmark::State& state) {
    CloudsState clouds;
    clouds.data = &markedCloudsData();
    clouds.parameters.amount = 0.8f;
    clouds.parameters.variety = 0.5f;
    clouds.parameters.height = 1200.0f;
    const CloudsQuality quality = state.range(0) == 1 ? CloudsQuality::Fine : CloudsQuality::Coarse;
    for (auto _ : state) {
        for (int i = 0; i < kDirections; ++i) {
            // The height cycles through 300 to 312 and the second argument through 97 steps. As 13
            // * 97 = 1261 exceeds 1024, no pair of the two repeats within a pass.
            const Float4 p(float(i) * 37.0f, 300.0f + float(i % 13), float(i) * 11.0f, 0.0f);
            benchmark::DoNotOptimize(clouds.density(p, float(i % 97) / 97.0f, 0, quality));
        }
    }
    state.SetItemsProcessed(state.iterations() * kDirections);
}
BENCHMARK(BM_CloudsDensity)->Arg(0)->Arg(1);

// The colour through the clouds per view direction (the march, its light
// marches and the cirrus sheet), at quality 0 and 1.
void BM_CloudsComputeColor(benchmark::State& state) {
    CloudsParameters P;
    P.amount = 0.8f;
    P.variety = 0.5f;
    P.cirrusAmount = 0.5f;
    P.altitude = 1000.0f;
    P.height = 500.0f;
    Clouds clouds;
    clouds.init(Dir(0.0f, 0.8f, 0.6f), Dir(0.0f, 1.0f, 0.0f), P, markedCloudsData());
    const CloudsQuality quality = state.range(0) == 1 ? CloudsQuality::Fine : CloudsQuality::Coarse;
    const Rgb sky{1.0f, 2.0f, 3.0f, 0.0f};
    for (auto _ : state) {
        for (const Direction& d : directions()) {
            // Swapping y and z turns the z-up table into the y-up frame used here: the zenith (0,
            // 0, 1) becomes (0, 1, 0). Every ray therefore climbs from height 100, below the
            // altitude of 1000 set above.
            const Clouds::Ray ray{PrecisePos{0.0, 100.0, 0.0}, Dir(d.view[0], d.view[2], d.view[1])};
            benchmark::DoNotOptimize(clouds.computeColor(ray, Vector2{0.3f, 0.7f}, quality, 1.0f, sky));
        }
    }
    state.SetItemsProcessed(state.iterations() * kDirections);
}
BENCHMARK(BM_CloudsComputeColor)->Arg(0)->Arg(1);

// The sky map's evaluator build, its ground lit from 3872 sky samples.
void BM_SkyMapEvaluatorBuild(benchmark::State& state) {
    SkyMapSettings settings;
    settings.mode = state.range(0) == 0 ? SkyModel::Hosek : SkyModel::Preetham;
    settings.sunDirTo = Dir(0.6f, 0.0f, 0.8f);
    for (auto _ : state) {
        // The settings stay fixed, and each pass builds a whole evaluator and discards it, so its
        // release is timed too.
        benchmark::DoNotOptimize(SkyMapEvaluator::create(settings));
    }
}
BENCHMARK(BM_SkyMapEvaluatorBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
