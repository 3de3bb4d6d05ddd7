#pragma once
// The one table of the entity classes the library registers when it loads
// (internal): each row's registered name, whether the class is abstract, and
// the folder below Tintwork/ that owns it. A row is a slot until its owner
// registers the class (ClassRegistration.h); registering a class that has no
// row, or a row twice, is a fault of the build. Rows of classes not built yet
// stay slots and register nothing, so the entity database never lists a
// class the library cannot make.

#include <cstdint>

namespace Norix::Tintwork::Detail {

enum class ClassKind : int32_t { Abstract, Concrete };

struct ClassRow {
    const char16_t* name; ///< the registered name, "Pellam." and the dotted class name
    ClassKind kind;
    const char* owner;    ///< the owning folder below Tintwork/
};

inline constexpr ClassRow kClassTable[] = {
    // Maps and their evaluators.
    {u"Pellam.IMap", ClassKind::Abstract, "."},
    // Internal maps.
    {u"Pellam.HairFurStrandColorMap", ClassKind::Concrete, "maps"},
    {u"Pellam.HairFurStrandDataMap", ClassKind::Concrete, "maps"},
    {u"Pellam.SlotMultiplyMap", ClassKind::Concrete, "maps"},
    {u"Pellam.TopBottomMap", ClassKind::Concrete, "maps"},
    {u"Pellam.MaxFalloffMap", ClassKind::Concrete, "maps"},
    {u"Pellam.BlinnToGgxMap", ClassKind::Concrete, "maps"},
    {u"Pellam.MaxParticleAgeMap", ClassKind::Concrete, "maps"},
    // Texture and procedural maps.
    {u"Pellam.WireframeMap", ClassKind::Concrete, "maps"},
    {u"Pellam.TileMap", ClassKind::Concrete, "TextureMap"},
    {u"Pellam.TextureMap", ClassKind::Concrete, "TextureMap"},
    {u"Pellam.TextMap", ClassKind::Concrete, "TextureMap"},
    {u"Pellam.RoundEdgesMap", ClassKind::Concrete, "maps"},
    {u"Pellam.BumpConverterMap", ClassKind::Concrete, "maps"},
    {u"Pellam.NoiseMap", ClassKind::Concrete, "maps"},
    {u"Pellam.MultiMap", ClassKind::Concrete, "maps"},
    {u"Pellam.MixMap", ClassKind::Concrete, "maps"},
    {u"Pellam.CheckerMap", ClassKind::Concrete, "maps"},
    {u"Pellam.ColorMathMap", ClassKind::Concrete, "maps"},
    {u"Pellam.ConstantColorMap", ClassKind::Concrete, "maps"},
    {u"Pellam.DebugMap", ClassKind::Concrete, "maps"},
    {u"Pellam.FalloffMap", ClassKind::Concrete, "maps"},
    {u"Pellam.FresnelMap", ClassKind::Concrete, "maps"},
    {u"Pellam.FrontBackMap", ClassKind::Concrete, "maps"},
    {u"Pellam.NormalMap", ClassKind::Concrete, "maps"},
    {u"Pellam.RaySwitcherMap", ClassKind::Concrete, "maps"},
    {u"Pellam.SelectMap", ClassKind::Concrete, "maps"},
    {u"Pellam.TonemapControlMap", ClassKind::Concrete, "maps"},
    {u"Pellam.UnsupportedMap", ClassKind::Concrete, "maps"},
    {u"Pellam.UserPropertyMap", ClassKind::Concrete, "maps"},
    {u"Pellam.MappingRandomizerMap", ClassKind::Concrete, "maps"},
    {u"Pellam.FractalMap", ClassKind::Concrete, "maps"},
    {u"Pellam.DistanceMap", ClassKind::Concrete, "maps"},
    {u"Pellam.CurvatureMap", ClassKind::Concrete, "maps"},
    {u"Pellam.ColorEdgeMap", ClassKind::Concrete, "maps"},
    {u"Pellam.ColorCorrectMap", ClassKind::Concrete, "maps"},
    {u"Pellam.CellularMap", ClassKind::Concrete, "maps"},
    {u"Pellam.AoMap", ClassKind::Concrete, "maps"},
    {u"Pellam.TriplanarMap", ClassKind::Concrete, "TextureMap"},
    {u"Pellam.GradientMap", ClassKind::Concrete, "maps"},
    {u"Pellam.SkyMap", ClassKind::Concrete, "SkyMap"},
    // Geometry objects.
    {u"Pellam.Irrin.IGeometryObject", ClassKind::Abstract, "."},
    {u"Pellam.Irrin.SphereObject", ClassKind::Concrete, "geometryObjects"},
    {u"Pellam.Irrin.TriangleObject", ClassKind::Concrete, "geometryObjects"},
    {u"Pellam.Irrin.HairObject", ClassKind::Concrete, "."},
    {u"Pellam.Irrin.ParticleObject", ClassKind::Concrete, "."},
    // UV mapping.
    {u"Pellam.UvMapper", ClassKind::Concrete, "."},
    // Data sources: the foundation library registers these classes and their
    // data types when it loads; a second registration of a name would be
    // refused, so these rows stay slots.
    {u"Pellam.IDataSource", ClassKind::Abstract, "TextureMap"},
    {u"Pellam.FileDataSource", ClassKind::Concrete, "TextureMap"},
    {u"Pellam.MemoryDataSource", ClassKind::Concrete, "TextureMap"},
    // Colour-mapping operators and objects.
    {u"Pellam.IColorMappingOperator", ClassKind::Abstract, "colorMappingOperators"},
    {u"Pellam.UnaryColorMappingOperator", ClassKind::Abstract, "colorMappingOperators"},
    {u"Pellam.AcesOtOperator", ClassKind::Concrete, "colorMappingOperators"},
    {u"Pellam.AdvancedFilmicOperator", ClassKind::Concrete, "colorMappingOperators"},
    {u"Pellam.ContrastOperator", ClassKind::Concrete, "colorMappingOperators"},
    {u"Pellam.CurvesOperator", ClassKind::Concrete, "colorMappingOperators"},
    {u"Pellam.FilmicOperator", ClassKind::Concrete, "colorMappingOperators"},
    {u"Pellam.GreenMagentaTintOperator", ClassKind::Concrete, "colorMappingOperators"},
    {u"Pellam.IdentityOperator", ClassKind::Concrete, "colorMappingOperators"},
    {u"Pellam.LinearToSrgbOperator", ClassKind::Concrete, "colorMappingOperators"},
    {u"Pellam.PhotographicExposureOperator", ClassKind::Concrete, "colorMappingOperators"},
    {u"Pellam.ReinhardOperator", ClassKind::Concrete, "colorMappingOperators"},
    {u"Pellam.SaturationOperator", ClassKind::Concrete, "colorMappingOperators"},
    {u"Pellam.SimpleExposureOperator", ClassKind::Concrete, "colorMappingOperators"},
    {u"Pellam.SrgbToLinearOperator", ClassKind::Concrete, "colorMappingOperators"},
    {u"Pellam.TintOperator", ClassKind::Concrete, "colorMappingOperators"},
    {u"Pellam.ToneCurveOperator", ClassKind::Concrete, "colorMappingOperators"},
    {u"Pellam.VignetteOperator", ClassKind::Concrete, "colorMappingOperators"},
    {u"Pellam.WhiteBalanceOperator", ClassKind::Concrete, "colorMappingOperators"},
    {u"Pellam.LutOperator", ClassKind::Concrete, "colorMappingOperators"},
    {u"Pellam.ColorMapping", ClassKind::Concrete, "."},
    {u"Pellam.ColorMappingWithObservers", ClassKind::Concrete, "."},
};

} // namespace Norix::Tintwork::Detail
