// Texture lookups per point against OpenImageIO's TextureSystem::texture:
// nearest, bilinear and bicubic within the finest level and trilinear
// between two levels, on 1024 x 1024 RGB8, RGB16 and float textures, at
// coherent (row-ordered) and random uv, on 1 and 2 threads. The peer reads
// tiled mip-mapped files made by `maketx --filter box` from the same pixels.
// Target: at most 1.5x the peer's time for bilinear and trilinear.
//
// Both sides do the same work: every format is read linearly (the peer has
// no 2.2 table; the table's own cost is BM_OursOnly), and the peer's
// trilinear footprint is chosen so that it blends the same two levels with
// the same weight as ours (ours by log2 of the footprint, the peer linearly
// in the footprint within the octave). Before timing, every paired case's
// results are compared point by point; a difference beyond its stated
// tolerance ends the program with an error (the tolerance covers float
// rounding, and for trilinear one step of the stored format, into which both
// sides round their levels). The fixture's files are removed at exit and on
// that failure.

#include <benchmark/benchmark.h>

#include <OpenImageIO/imageio.h>
#include <OpenImageIO/texture.h>

#include <cmath>
#include <cstdio>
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

Interpolation interpolationOf(Lookup l) {
    return l == Lookup::Nearest ? Interpolation::Nearest : l == Lookup::Bicubic ? Interpolation::Bicubic
                                                                                : Interpolation::Bilinear;
}

float ourFootprint(Lookup l) { return l == Lookup::Trilinear ? kTrilinearFootprint : 0.0f; }

/// Ours blends levels k and k + 1 of x = log2(footprint * size) = k + t with
/// weight t; the peer blends the two levels between which the footprint
/// falls below one texel with weight 2 w - 1, w the footprint in texels of
/// the coarser one. Footprint 2^k (1 + t) / size gives it the same k and t.
float peerFootprint(Lookup l) {
    if (l != Lookup::Trilinear) return 0.0f;
    const float x = std::log2(kTrilinearFootprint * float(kSize));
    const float k = std::floor(x);
    return std::exp2(k) * (1.0f + (x - k)) / float(kSize);
}

struct Fixture {
    std::filesystem::path folder;
    OIIO::TextureSystem* system = nullptr;
    std::unique_ptr<ImageTexture> ours[3];
    OIIO::TextureSystem::TextureHandle* peer[3] = {};
    std::vector<float> coherentU, coherentV, randomU, randomV;

    Fixture() {
        Tintwork::startup();
        folder = std::filesystem::temp_directory_path() / ("texturesampling_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        system = OIIO::TextureSystem::create(false);
        system->attribute("max_memory_MB", 2048.0f);
        const Images ramp(false);
        const char* names[3] = {"rgb8", "rgb16", "float"};
        for (int i = 0; i < 3; ++i) {
            const Pixels p = Pixels(i);
            const std::vector<uint8_t> bytes = bytesOf(ramp.values, p);
            ours[i] = ourTexture(bytes, p);
            peer[i] = system->get_texture_handle(OIIO::ustring(peerTexture(folder, names[i], bytes, p)));
        }
        uint32_t seed = 12345;
        for (int i = 0; i < kPoints; ++i) {
            coherentU.push_back((float(i % 512) + 0.3f) / kSize);
            coherentV.push_back((float(i / 512) + 0.6f) / kSize);
            // Half a step off a grid of 2^-20 (exact in a float): never on a texel edge, where nearest
            // lookups may round either way.
            seed = seed * 1664525u + 1013904223u;
            randomU.push_back((float(seed >> 12) + 0.5f) / 1048576.0f);
            seed = seed * 1664525u + 1013904223u;
            randomV.push_back((float(seed >> 12) + 0.5f) / 1048576.0f);
        }
        checkSameWork();
    }
    ~Fixture() {
        OIIO::TextureSystem::destroy(system);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        for (auto& t : ours) t.reset();
        Tintwork::shutdown();
    }

    const std::vector<float>& us(bool random) const { return random ? randomU : coherentU; }
    const std::vector<float>& vs(bool random) const { return random ? randomV : coherentV; }

    /// Every paired case, point by point, outside timing; ends the program
    /// (its files removed) on a difference beyond the case's tolerance.
    void checkSameWork() {
        const char* pixels[3] = {"Rgb8", "Rgb16", "Float"};
        const char* lookups[4] = {"Nearest", "Bilinear", "Trilinear", "Bicubic"};
        // Float rounding within a level; between levels also one step of the stored format, since both
        // sides round their levels into it.
        const double step[3] = {1.0 / 255.0, 1.0 / 65535.0, 0.0};
        OIIO::TextureSystem::Perthread* thread = system->get_perthread_info();
        bool same = true;
        for (int p = 0; p < 3; ++p) {
            for (int l = 0; l < 4; ++l) {
                for (const bool random : {false, true}) {
                    const TextureSampling::Sampler sampler = ourSampler(interpolationOf(Lookup(l)));
                    const OIIO::TextureOpt opt = peerOptions(Lookup(l));
                    PointContext context;
                    context.footprint = ourFootprint(Lookup(l));
                    const float d = peerFootprint(Lookup(l));
                    const double tolerance = (Lookup(l) == Lookup::Trilinear ? step[p] : 0.0) + 2e-6;
                    double maxDiff = 0.0;
                    for (int i = 0; i < kPoints; ++i) {
                        const float u = us(random)[size_t(i)], v = vs(random)[size_t(i)];
                        context.uvw = Pos(u, v, 0);
                        const RgbAlpha c = sampler.lookup(*ours[p], context).color;
                        float r[3];
                        OIIO::TextureOpt o = opt;
                        system->texture(peer[p], thread, o, u, v, d, 0, 0, d, 3, r);
                        maxDiff = std::max({maxDiff, double(std::fabs(c.r - r[0])), double(std::fabs(c.g - r[1])),
                                            double(std::fabs(c.b - r[2]))});
                    }
                    std::fprintf(stderr, "same work %s/%s/%s: max difference %.3g (tolerance %.3g)\n", pixels[p],
                                 lookups[l], random ? "Random" : "Coherent", maxDiff, tolerance);
                    if (!(maxDiff <= tolerance)) {
                        same = false;
                    }
                }
            }
        }
        if (!same) {
            std::fprintf(stderr, "texturesampling_bench: ours and the peer did not do the same work\n");
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
            std::exit(1);
        }
    }

    static TextureSampling::Sampler ourSampler(Interpolation m, float gamma = 1.0f) {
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

void ours(benchmark::State& state, Pixels p, Lookup l, bool random, float gamma = 1.0f) {
    Fixture& f = fixture();
    const TextureSampling::Sampler sampler = Fixture::ourSampler(interpolationOf(l), gamma);
    const ImageTexture& texture = *f.ours[int(p)];
    const std::vector<float>& us = f.us(random);
    const std::vector<float>& vs = f.vs(random);
    PointContext context;
    context.footprint = ourFootprint(l);
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < kPoints; ++i) {
            context.uvw = Pos(us[size_t(i)], vs[size_t(i)], 0);
            sum += sampler.lookup(texture, context).color.g;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

void peer(benchmark::State& state, Pixels p, Lookup l, bool random) {
    Fixture& f = fixture();
    OIIO::TextureOpt opt = Fixture::peerOptions(l);
    OIIO::TextureSystem::Perthread* thread = f.system->get_perthread_info();
    OIIO::TextureSystem::TextureHandle* handle = f.peer[int(p)];
    const std::vector<float>& us = f.us(random);
    const std::vector<float>& vs = f.vs(random);
    const float d = peerFootprint(l);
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
    // Our 8-bit textures as the texture map reads them, through the 2.2 table (no peer).
    for (int l = 0; l < 4; ++l) {
        benchmark::RegisterBenchmark((std::string("BM_OursOnly/Rgb8Gamma22/") + lookups[l] + "/Coherent").c_str(),
                                     [=](benchmark::State& s) { ours(s, Pixels::Rgb8, Lookup(l), false, 2.2f); })
            ->Threads(1)
            ->UseRealTime();
    }
}

const int g_registered = (registerAll(), 0);

} // namespace
