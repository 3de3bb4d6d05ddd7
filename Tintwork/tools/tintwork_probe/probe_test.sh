#!/bin/bash
# The verbs of tintwork_probe as a user types them: each case is the
# command line, the expected standard output and the expected exit status.
#   probe_test.sh <tintwork_probe>
PROBE=${1:?usage: probe_test.sh <tintwork_probe>}
. "$(dirname "$0")/probe_check.sh"

check "loaded started=false
startup started=true
startup started=true
shutdown started=true
shutdown started=false" 0 startup-report
check "Register obsolete operators
Image Texture cache" 0 startup-items
check "Pellam.IMap
Pellam.HairFurStrandColorMap
Pellam.HairFurStrandDataMap
Pellam.SlotMultiplyMap
Pellam.TopBottomMap
Pellam.MaxFalloffMap
Pellam.BlinnToGgxMap
Pellam.MaxParticleAgeMap
Pellam.WireframeMap
Pellam.TileMap
Pellam.TextureMap
Pellam.TextMap
Pellam.RoundEdgesMap
Pellam.BumpConverterMap
Pellam.NoiseMap
Pellam.MultiMap
Pellam.MixMap
Pellam.CheckerMap
Pellam.ColorMathMap
Pellam.ConstantColorMap
Pellam.DebugMap
Pellam.FalloffMap
Pellam.FresnelMap
Pellam.FrontBackMap
Pellam.NormalMap
Pellam.RaySwitcherMap
Pellam.SelectMap
Pellam.TonemapControlMap
Pellam.UnsupportedMap
Pellam.UserPropertyMap
Pellam.MappingRandomizerMap
Pellam.FractalMap
Pellam.DistanceMap
Pellam.CurvatureMap
Pellam.ColorEdgeMap
Pellam.ColorCorrectMap
Pellam.CellularMap
Pellam.AoMap
Pellam.TriplanarMap
Pellam.GradientMap
Pellam.SkyMap
Pellam.Irrin.IGeometryObject
Pellam.Irrin.SphereObject
Pellam.Irrin.TriangleObject
Pellam.Irrin.HairObject
Pellam.Irrin.ParticleObject
Pellam.UvMapper
Pellam.IColorMappingOperator
Pellam.UnaryColorMappingOperator
Pellam.AcesOtOperator
Pellam.AdvancedFilmicOperator
Pellam.ContrastOperator
Pellam.CurvesOperator
Pellam.FilmicOperator
Pellam.GreenMagentaTintOperator
Pellam.IdentityOperator
Pellam.LinearToSrgbOperator
Pellam.PhotographicExposureOperator
Pellam.ReinhardOperator
Pellam.SaturationOperator
Pellam.SimpleExposureOperator
Pellam.SrgbToLinearOperator
Pellam.TintOperator
Pellam.ToneCurveOperator
Pellam.VignetteOperator
Pellam.WhiteBalanceOperator
Pellam.LutOperator
Pellam.ColorMapping
Pellam.ColorMappingWithObservers" 0 classes

# The hash's worked values, defaults and exact additions.
check 0x272938fb34e0d37e 0 hash --material abc hash_materialName
check 0x272938fb34e0d37f 0 hash --seed 1 --material abc hash_materialName
check 0xef698f4827be0d3d 0 hash --id 0=5 hash_primitive
check 0xcbf29ce484222325 0 hash hash_materialName
check empty 0 hash
check 0xef698f4827be0d3d 0 hash --persistent-id 5
check empty 0 hash --context-type 93 --persistent-id 5
check 0x0000000000000002 0 hash --gbuffer-id 2 exact_objectGBufferId
check 0x0000000000000007 0 hash --id 4=3 --id 5=4 exact_materialId exact_materialGBufferId
check "" 2 hash --seed x
check "" 2 hash --id 5
check "" 2 hash no_such_key

# Wrap, projections, placement.
check "0.75
0.25" 0 uv-wrap Mirror 1.25 -0.25
check "0.75" 0 uv-wrap Repeat -0.25
check "empty
1" 0 uv-wrap NoTiling 1.5 1.0
check "0
1" 0 uv-wrap Clamp -2 7
check "" 1 uv-wrap mirror 1
check "" 2 uv-wrap Repeat one
check "0 0.5 0" 0 uv-enviro Spherical 1 0 0
check "0 1 0" 0 uv-enviro Spherical 0 0 1
check "0.5 0.625 0" 0 uv-enviro Cross 0 1 0
check "0.5 0.875 0" 0 uv-enviro Cross 0 0 1
check "0.5 0.5 0" 0 uv-enviro MirrorBall 0 1 0
check "0.5 0.5 0" 0 uv-enviro Spherical -1 0 0
check "0.75 0.5 0" 0 uv-enviro Spherical 1 0 0 rotateEnviro=4.71238899
check "" 1 uv-enviro Sphere 1 0 0
check "" 2 uv-enviro Spherical 1 0
# %.9g shows the float that 0.2 reads as.
check "0.200000003 0.699999988 0.400000006" 0 uv-place 0.2 0.7 0.4
check "1.5 0.25 0" 0 uv-place wrapU=Mirror 0.75 0.25 0
check "2 3 1" 0 uv-place uvPlaneSelection=vw 1 2 3
check "0.75 0 0" 0 uv-place scale=2,1,1 offset=0.25,0,0 isOffsetScaled=0 0.5 0 0
check "" 2 uv-place isOffsetScaled=2 0 0 0
check "" 2 uv-place colour=1 0 0 0
check "" 1 uv-place uvPlaneSelection=xy 0 0 0
check "exact true
scale 2 1 1
rotation 0 -0 0
offset 0.25 -0 -0" 0 uv-decompose scale=2,1,1 offset=0.25,0,0 wrapV=Mirror

# Sky data files: a copy of the probe finds those in "resources" beside it.
check "1.0058254 1 1.015046" 0 sky max-transmittance
check "" 2 sky
check "" 2 sky available now
mkdir -p "$WORK/bin/resources"
cp "$PROBE" "$WORK/bin/tintwork_probe"
: >"$WORK/bin/resources/PrgSunModelData.dat"
: >"$WORK/bin/resources/PrgCloudsModelData.dat"
PROBE_HERE=$PROBE
PROBE=$WORK/bin/tintwork_probe
check "prgSky false
prgSun true
clouds true" 0 sky available
PROBE=$PROBE_HERE

[ "$failures" = 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all probe verbs answer as expected"
