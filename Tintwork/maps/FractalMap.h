#pragma once
// The fractal map's settings and evaluator: an escape-time fractal over the
// uv square (a Mandelbrot set of any power, the folding "mandelrect" form,
// a Julia set). The value is the number of iterations that stayed inside,
// divided by the iteration limit. The evaluator is read-only once built.
// Its bump is the bump converter's finite difference of this value through
// the evaluator's UV mapper.

#include <cstdint>

#include "NorixLib/base/Expected.h"
#include "NorixLib/string/String.h"
#include "NorixLib/utility/Curve.h"
#include "Tintwork/Export.h"
#include "Tintwork/UvMapperEvaluation.h"
#include "Tintwork/maps/MapEvaluator.h"

namespace Norix {

/// "mandelbrot", "mandelrect", "julia".
enum class FractalType : int32_t { Mandelbrot = 0, Mandelrect = 1, Julia = 2 };

inline bool isValid(FractalType v) { return uint32_t(v) <= 2u; }

/// "uvMapper" (empty: a default mapper), "type", "iterations" (1 to 999),
/// "mandelbrot_power", "mandelrect_s", "mandelrect_r", "mandelrect_f",
/// "julia_constant", with their declared defaults.
struct FractalMapSettings {
    Optional<UvMapperSettings> uvMapper;
    FractalType type = FractalType::Mandelbrot;
    int32_t iterations = 100;
    float mandelbrotPower = 2.0f;
    float mandelrectS = 2.0f;
    float mandelrectR = 0.5f;
    float mandelrectF = 1.0f;
    Vector2 juliaConstant{-0.74543f, -0.11301f};
};

class TINTWORK_API FractalMapEvaluator final : public IMapEvaluator {
public:
    /// Refuses a type or a mapper setting outside its items.
    static Expected<SharedPtr<const FractalMapEvaluator>, String> create(const FractalMapSettings& settings);

    /// Use create, which checks the settings first.
    FractalMapEvaluator(const FractalMapSettings& settings, UvMapperEvaluation uvMapper);

    /// (t, t, t, 1); (0, 0, 0, 0) when a wrap mode rejects u or v.
    RgbAlpha evalColor(const IShadeContext& context, MapCache* cache) const override;
    /// (t, 1); (0, 0) when a wrap mode rejects u or v.
    MonoAlpha evalMono(const IShadeContext& context, MapCache* cache) const override;
    /// The finite-difference bump of t (step factor 1, divisor 1).
    Dir evalBump(const IShadeContext& context, MapCache* cache) const override;

    /// The fractal value t at the point; empty when a wrap mode rejects u or v.
    Optional<float> value(const IShadeContext& context) const;
    /// The fractal value at wrapped coordinates (u, v).
    float valueAt(float u, float v) const;
    /// True when the power counts as 2 (within 0.001): interior tests and the quadratic step.
    bool isPowerTwo() const { return m_powerIsTwo; }
    const UvMapperEvaluation& uvMapper() const { return m_uvMapper; }

private:
    float mandelbrot(float u, float v) const;
    float mandelrect(float u, float v) const;
    float julia(float u, float v) const;

    UvMapperEvaluation m_uvMapper;
    FractalType m_type;
    float m_limit;
    float m_power;
    bool m_powerIsTwo;
    float m_r;
    float m_s;
    float m_f;
    Vector2 m_julia;
};

} // namespace Norix
