// Texture lookups per point against OpenImageIO's TextureSystem::texture:
// nearest, bilinear and bicubic within the finest level and trilinear
// between two levels, on 1024 x 1024 RGB8 (read through the 2.2 gamma
// table), RGB16 and float textures, at coherent (row-ordered) and random uv,
// on 1 and 2 threads. The peer reads tiled mip-mapped files made by
// `maketx --filter box` from the same pixels. Target: at most 1.5x the
// peer's time for bilinear and trilinear. Before timing, both sides are
// compared on a constant and a ramp image ("maxdiff" counter; values at
// gamma 1, level 0).

#include <benchmark/benchmark.h>

#include <OpenImageIO/imageio.h>
#include <OpenImageIO/texture.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "NorixLib/thread/Scheduler.h"
#include "Tintwork/NullShadeContext.h"
#include "Tintwork/Startup.h"
#include "Tintwork/TextureMap/ImageTexture.h"
#include "Tintwork/TextureMap/TextureSampling.h"

namespace {

using namespace Norix;
using Format = Image::PixelFormat;
using TextureSampling::Interpolation;

constexpr int kSize = 1024;
constexpr int kPoints = 4096;
/// A footprint between levels 1 and 2 of 11 (log2 f + 10 = 1.77).
constexpr float kTrilinearFootprint = 1.0f / 300.0f;

enum class Pixels { Rgb8, Rgb16, Float };
enum class Lookup { Nearest, Bilinear, Trilinear, Bicubic };

/// The point's uv and footprint, from members.
class PointContext : public NullShadeContext {
public:
    uint8_t getContextType() const override { return kSurfaceHit; }
    Pos getUvw(int32_t) const override { return uvw; }
    // The mapper halves the host's footprint (blur 1).
    Dir getDUvw(int32_t) const override { return Dir(2 * footprint, 2 * footprint, 0); }
    float getPixelToWorld(const Optional<PrecisePos>&, float factor) const override { return factor; }
    uint8_t getBumpFlag() const override { return 1; }
    Pos uvw;
    float footprint = 0.0f;
};

/// r, g, b in 0..1 per pixel: a smooth pattern with distinct channels, or a constant.
float channelValue(int x, int y, int c, bool constant) {
    if (constant) return 0.25f + 0.25f * float(c);
    const float u = (float(x) + 0.5f) / kSize, v = (float(y) + 0.5f) / kSize;
    switch (c) {
    case 0: return u;
    case 1: return v;
    default: return 0.5f + 0.5f * std::sin(6.2831853f * (u + 2 * v));
    }
}

struct Images {
    std::filesystem::path folder;
    std::vector<float> values; // kSize * kSize * 3, row 0 first

    explicit Images(bool constant) : values(size_t(kSize) * kSize * 3) {
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                for (int c = 0; c < 3; ++c) values[(size_t(y) * kSize + x) * 3 + c] = channelValue(x, y, c, constant);
    }
};

template <class T>
std::vector<T> quantised(const std::vector<float>& values, float scale) {
    std::vector<T> out(values.size());
    for (size_t i = 0; i < values.size(); ++i) out[i] = T(std::lround(values[i] * scale));
    return out;
}

Image::PixelFormat formatOf(Pixels p) {
    return p == Pixels::Rgb8 ? Format::RgbByte : p == Pixels::Rgb16 ? Format::RgbShort : Format::RgbFloat;
}

OIIO::TypeDesc typeOf(Pixels p) {
    return p == Pixels::Rgb8 ? OIIO::TypeDesc::UINT8 : p == Pixels::Rgb16 ? OIIO::TypeDesc::UINT16 : OIIO::TypeDesc::FLOAT;
}

/// The pixels in the format's bytes.
std::vector<uint8_t> bytesOf(const std::vector<float>& values, Pixels p) {
    std::vector<uint8_t> bytes;
    const auto append = [&](const auto& v) {
        const auto* b = reinterpret_cast<const uint8_t*>(v.data());
        bytes.assign(b, b + v.size() * sizeof(v[0]));
    };
    if (p == Pixels::Rgb8) append(quantised<uint8_t>(values, 255.0f));
    else if (p == Pixels::Rgb16) append(quantised<uint16_t>(values, 65535.0f));
    else append(values);
    return bytes;
}

std::unique_ptr<ImageTexture> ourTexture(const std::vector<uint8_t>& bytes, Pixels p) {
    Image::Descriptor descriptor;
    descriptor.size = {kSize, kSize};
    descriptor.pixelFormat = formatOf(p);
    ImageBuffer buffer(int64_t(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), buffer.data());
    return std::make_unique<ImageTexture>(Image(descriptor, std::move(buffer)), ColorSpaceId(String(u"raw")),
                                          Scheduler::getDefaultScheduler());
}

/// A TIFF of the pixels, then the peer's mip-mapped file of it.
std::string peerTexture(const std::filesystem::path& folder, const std::string& name, const std::vector<uint8_t>& bytes,
                        Pixels p) {
    const std::string source = (folder / (name + ".tif")).string(), tx = (folder / (name + ".tx")).string();
    auto out = OIIO::ImageOutput::create(source);
    OIIO::ImageSpec spec(kSize, kSize, 3, typeOf(p));
    if (!out || !out->open(source, spec) || !out->write_image(typeOf(p), bytes.data()) || !out->close()) std::abort();
    const std::string command = "maketx --filter box -o '" + tx + "' '" + source + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) std::abort();
    return tx;
}

struct Fixture {
    std::filesystem::path folder;
    OIIO::TextureSystem* system = nullptr;
    std::unique_ptr<ImageTexture> ours[3];
    OIIO::TextureSystem::TextureHandle* peer[3] = {};
    double maxDiff = 0.0;
    std::vector<float> coherentU, coherentV, randomU, randomV;

    Fixture() {
        Tintwork::startup();
        folder = std::filesystem::temp_directory_path() / ("texturesampling_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        system = OIIO::TextureSystem::create(false);
        system->attribute("max_memory_MB", 2048.0f);
        const Images ramp(false), constant(true);
        const char* names[3] = {"rgb8", "rgb16", "float"};
        for (int i = 0; i < 3; ++i) {
            const Pixels p = Pixels(i);
            const std::vector<uint8_t> bytes = bytesOf(ramp.values, p);
            ours[i] = ourTexture(bytes, p);
            peer[i] = system->get_texture_handle(OIIO::ustring(peerTexture(folder, names[i], bytes, p)));
            compare(*ours[i], peer[i]);
            const std::vector<uint8_t> flat = bytesOf(constant.values, p);
            const auto flatOurs = ourTexture(flat, p);
            compare(*flatOurs, system->get_texture_handle(
                                   OIIO::ustring(peerTexture(folder, std::string("flat_") + names[i], flat, p))));
        }
        uint32_t seed = 12345;
        for (int i = 0; i < kPoints; ++i) {
            coherentU.push_back((float(i % 512) + 0.3f) / kSize);
            coherentV.push_back((float(i / 512) + 0.6f) / kSize);
            seed = seed * 1664525u + 1013904223u;
            randomU.push_back(float(seed >> 8) / 16777216.0f);
            seed = seed * 1664525u + 1013904223u;
            randomV.push_back(float(seed >> 8) / 16777216.0f);
        }
    }
    ~Fixture() {
        OIIO::TextureSystem::destroy(system);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        for (auto& t : ours) t.reset();
        Tintwork::shutdown();
    }

    /// Nearest and bilinear at level 0, gamma 1, at a grid of points.
    void compare(const ImageTexture& texture, OIIO::TextureSystem::TextureHandle* handle) {
        OIIO::TextureSystem::Perthread* thread = system->get_perthread_info();
        PointContext context;
        for (const Interpolation m : {Interpolation::Nearest, Interpolation::Bilinear}) {
            const TextureSampling::Sampler sampler = ourSampler(m, 1.0f);
            OIIO::TextureOpt opt = peerOptions(m == Interpolation::Nearest ? Lookup::Nearest : Lookup::Bilinear);
            // Off texel edges, where nearest lookups may round either way.
            for (int i = 0; i < 97; ++i) {
                const float u = (float(i * 10) + 0.3f + 0.004f * float(i)) / kSize;
                const float v = (float(i * 7) + 0.35f + 0.003f * float(i)) / kSize;
                context.uvw = Pos(u, v, 0);
                const RgbAlpha c = sampler.lookup(texture, context).color;
                float r[3];
                system->texture(handle, thread, opt, u, v, 0, 0, 0, 0, 3, r);
                maxDiff = std::max({maxDiff, double(std::fabs(c.r - r[0])), double(std::fabs(c.g - r[1])),
                                    double(std::fabs(c.b - r[2]))});
            }
        }
    }

    static TextureSampling::Sampler ourSampler(Interpolation m, float gamma) {
        TextureSampling::Settings settings;
        settings.interpolation = m;
        settings.gamma = gamma;
        return TextureSampling::Sampler(UvMapperEvaluation::prepare(UvMapperSettings{}).value(), settings);
    }

    static OIIO::TextureOpt peerOptions(Lookup lookup) {
        OIIO::TextureOpt opt;
        opt.swrap = opt.twrap = OIIO::TextureOpt::WrapPeriodic;
        opt.anisotropic = 1;
        switch (lookup) {
        case Lookup::Nearest:
            opt.interpmode = OIIO::TextureOpt::InterpClosest;
            opt.mipmode = OIIO::TextureOpt::MipModeNoMIP;
            break;
        case Lookup::Bilinear:
            opt.interpmode = OIIO::TextureOpt::InterpBilinear;
            opt.mipmode = OIIO::TextureOpt::MipModeNoMIP;
            break;
        case Lookup::Bicubic:
            opt.interpmode = OIIO::TextureOpt::InterpBicubic;
            opt.mipmode = OIIO::TextureOpt::MipModeNoMIP;
            break;
        case Lookup::Trilinear:
            opt.interpmode = OIIO::TextureOpt::InterpBilinear;
            opt.mipmode = OIIO::TextureOpt::MipModeTrilinear;
            break;
        }
        return opt;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

Interpolation interpolationOf(Lookup l) {
    return l == Lookup::Nearest ? Interpolation::Nearest : l == Lookup::Bicubic ? Interpolation::Bicubic
                                                                                : Interpolation::Bilinear;
}

void ours(benchmark::State& state, Pixels p, Lookup l, bool random) {
    Fixture& f = fixture();
    const TextureSampling::Sampler sampler = Fixture::ourSampler(interpolationOf(l), p == Pixels::Rgb8 ? 2.2f : 1.0f);
    const ImageTexture& texture = *f.ours[int(p)];
    const std::vector<float>& us = random ? f.randomU : f.coherentU;
    const std::vector<float>& vs = random ? f.randomV : f.coherentV;
    PointContext context;
    context.footprint = l == Lookup::Trilinear ? kTrilinearFootprint : 0.0f;
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < kPoints; ++i) {
            context.uvw = Pos(us[size_t(i)], vs[size_t(i)], 0);
            sum += sampler.lookup(texture, context).color.g;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
    state.counters["maxdiff"] = benchmark::Counter(f.maxDiff, benchmark::Counter::kAvgThreads);
}

void peer(benchmark::State& state, Pixels p, Lookup l, bool random) {
    Fixture& f = fixture();
    OIIO::TextureOpt opt = Fixture::peerOptions(l);
    OIIO::TextureSystem::Perthread* thread = f.system->get_perthread_info();
    OIIO::TextureSystem::TextureHandle* handle = f.peer[int(p)];
    const std::vector<float>& us = random ? f.randomU : f.coherentU;
    const std::vector<float>& vs = random ? f.randomV : f.coherentV;
    const float d = l == Lookup::Trilinear ? kTrilinearFootprint : 0.0f;
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < kPoints; ++i) {
            float r[3];
            f.system->texture(handle, thread, opt, us[size_t(i)], vs[size_t(i)], d, 0, 0, d, 3, r);
            sum += r[1];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
    state.counters["maxdiff"] = benchmark::Counter(f.maxDiff, benchmark::Counter::kAvgThreads);
}

void registerAll() {
    const char* pixels[3] = {"Rgb8", "Rgb16", "Float"};
    const char* lookups[4] = {"Nearest", "Bilinear", "Trilinear", "Bicubic"};
    for (int p = 0; p < 3; ++p)
        for (int l = 0; l < 4; ++l)
            for (int random = 0; random < 2; ++random) {
                const std::string suffix = std::string(pixels[p]) + "/" + lookups[l] + (random ? "/Random" : "/Coherent");
                benchmark::RegisterBenchmark(("BM_Ours/" + suffix).c_str(), [=](benchmark::State& s) {
                    ours(s, Pixels(p), Lookup(l), random != 0);
                })->Threads(1)->Threads(2)->UseRealTime();
                benchmark::RegisterBenchmark(("BM_Peer/" + suffix).c_str(), [=](benchmark::State& s) {
                    peer(s, Pixels(p), Lookup(l), random != 0);
                })->Threads(1)->Threads(2)->UseRealTime();
            }
}

const int g_registered = (registerAll(), 0);

} // namespace
