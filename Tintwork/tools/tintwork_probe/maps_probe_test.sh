#!/bin/bash
# The map verbs of tintwork_probe as a user types them: eval for every map
# class the library registers, and hsv. Each case is the command line, the
# expected standard output and the expected exit status.
#   maps_probe_test.sh <tintwork_probe>
PROBE=${1:?usage: maps_probe_test.sh <tintwork_probe>}
. "$(dirname "$0")/probe_check.sh"

# Checker: white at the origin square, squares 0.5 wide, negative uv by floor.
check "1 1 1 1
0 0 0 1
1 1 1 1
0 0 0 1" 0 eval CheckerMap -- 0.25 0.25 0 0.75 0.25 0 0.75 0.75 0 -0.25 0.25 0
check "0.333333343 1
0.666666627 1
1 1" 0 eval CheckerMap color1=1,0,0 softenFactor=0.2 --mono -- 0.75 0.25 0 0.5 0.25 0 0.25 0.25 0
# Nested mapper properties go through the entity reference.
check "0 0 0 1" 0 eval CheckerMap uvMapper.mapping.offset=0.5,0,0 -- 0.25 0.25 0
# A slot given @CLASS takes a new map of that class; switched off, its colour.
check "0 1 0 1" 0 eval CheckerMap color1=@CheckerMap color1.map.color1=0,1,0 -- 0.75 0.25 0
check "1 0 0 1" 0 eval CheckerMap color1=1,0,0 color1.map=@CheckerMap color1.mapOn=0 -- 0.75 0.25 0
# Falloff: the away colour head-on in view mode, facing off surfaces, unbounded below.
check "0 0 0 1" 0 eval FalloffMap --ctx normal=0,0,1 --ctx ray=0,0,-1 -- 0 0 0
check "1 1 1 1" 0 eval FalloffMap --ctx normal=0,0,1 --ctx ray=1,0,0 -- 0 0 0
check "1 1 1 1" 0 eval FalloffMap --ctx type=93 --ctx normal=0,0,1 --ctx ray=0,0,-1 -- 0 0 0
check "1 1 1 1" 0 eval FalloffMap mode=world axis=1,0,0 --ctx normal=0,0,1 -- 0 0 0
check "2 2 2 1" 0 eval FalloffMap absValue=0 --ctx normal=0,0,1 --ctx ray=0,0,1 -- 0 0 0
# Fresnel at normal incidence: ((n - 1) / (n + 1))^2; 0 for an index of 1.
check "0.0425799899 0.0425799899 0.0425799899 1" 0 eval FresnelMap --ctx normal=0,0,1 --ctx ray=0,0,-1 -- 0 0 0
check "0 0 0 1" 0 eval FresnelMap ior=1 --ctx normal=0,0,1 --ctx ray=0,0,-1 -- 0 0 0
# Front/back by the hit side, and by the half of a preview swatch.
check "1 0 0 1" 0 eval FrontBackMap frontMap=1,0,0 backMap=0,0,1 -- 0 0 0
check "0 0 1 1" 0 eval FrontBackMap frontMap=1,0,0 backMap=0,0,1 --ctx backside=1 -- 0 0 0
check "1 0 0 1
0 0 1 1" 0 eval FrontBackMap frontMap=1,0,0 backMap=0,0,1 --ctx preview=1 -- 0.25 0.5 0 0.75 0.5 0
# Ray switcher: the slot of the ray type, or of the quarter of u on a preview.
SLOTS="globalIllumination=1,0,0 reflect=0,1,0 refract=0,0,1 directVisibility=1,1,1"
check "0 1 0 1" 0 eval RaySwitcherMap $SLOTS --ctx rayType=1 -- 0 0 0
check "0 0 1 1" 0 eval RaySwitcherMap $SLOTS --ctx rayType=2 -- 0 0 0
check "1 0 0 1
0 1 0 1
0 0 1 1
1 1 1 1" 0 eval RaySwitcherMap $SLOTS --ctx preview=1 -- 0.1 0 0 0.3 0 0 0.6 0 0 0.9 0 0
# Colour math: multiply and clamp, invert, and an input map.
check "1 0.5 1 1" 0 eval ColorMathMap input=0.5,0.25,1 multiplier_rgb=2,2,2 clamp=1 -- 0 0 0
check "0.416666627 1" 0 eval ColorMathMap input=0.5,0.25,1 invert=1 --mono -- 0 0 0
check "1.5 1 1 1
0.5 0 0 1" 0 eval ColorMathMap input=@CheckerMap additiveConstant=0.5,0,0 -- 0.25 0.25 0 0.75 0.25 0
# Noise: 0 at lattice points maps to the mid blend; octaves and thresholds.
check "0.5 0.5 0.5 1
0.5625 0.5625 0.5625 1" 0 eval NoiseMap -- 0 0 0 0.05 0.05 0.05
check "0.5625 1" 0 eval NoiseMap type=FRACTAL levels=2.5 --mono -- 0.05 0.05 0.05
check "1 1 1 1" 0 eval NoiseMap minThreshold=0.5 maxThreshold=0.5 -- 0.05 0.07 0.05
# Mix: the modes by name, with and without the gamma space.
check "1 0 0 1" 0 eval MixMap topMap=1,0,0 bottomMap=0,0,1 mode=mix -- 0 0 0
check "0.125 0.125 0.125 1" 0 eval MixMap topMap=0.25,0.25,0.25 bottomMap=0.5,0.5,0.5 mode=multiply -- 0 0 0
check "0.75 0.75 0.75 1" 0 eval MixMap topMap=0.25,0.25,0.25 bottomMap=0.5,0.5,0.5 mixInSRgb=0 -- 0 0 0
check "1 0 0 1
0 0 1 1" 0 eval MixMap mixMap=@CheckerMap topMap=1,0,0 bottomMap=0,0,1 mode=mix -- 0.25 0.25 0 0.75 0.25 0
# Select: an empty list of inputs shows red, whatever the index.
check "1 0 0 1" 0 eval SelectMap -- 0 0 0
check "1 0 0 1" 0 eval SelectMap index=3 -- 0 0 0
# List elements by number; the list's count appends one, beyond it is refused.
check "0 1 0 1" 0 eval SelectMap inputMaps.0.color=0,0,1 inputMaps.1.color=0,1,0 index=1 -- 0 0 0
check "" 2 eval SelectMap inputMaps.1.color=0,1,0 -- 0 0 0
check "" 2 eval SelectMap inputMaps.x.color=0,1,0 -- 0 0 0
# Constant colour: colour and alpha, the mean as mono; folded into a slot.
check "0.200000003 0.400000006 0.600000024 0.5" 0 eval ConstantColorMap color=0.2,0.4,0.6 alpha=0.5 -- 0 0 0
check "0.600000024 1" 0 eval ConstantColorMap color=0.3,0.6,0.9 --mono -- 0 0 0
check "0 1 0 1" 0 eval CheckerMap color2=@ConstantColorMap color2.map.color=0,1,0 -- 0.25 0.25 0

# Refusals: unknown classes (1), properties, values and context keys (2).
check "" 1 eval NoSuchMap -- 0 0 0
check "" 2 eval UvMapper -- 0 0 0
check "" 2 eval CheckerMap nope=1 -- 0 0 0
check "" 2 eval CheckerMap softenFactor=soft -- 0 0 0
check "" 2 eval CheckerMap uvMapper.mapping.wrapU=Bogus -- 0 0 0
check "" 2 eval MixMap mode=bogus -- 0 0 0
check "" 2 eval CheckerMap color1=1,0 -- 0 0 0
check "" 2 eval CheckerMap color1=@NoSuchMap -- 0 0 0
check "" 2 eval CheckerMap --ctx nope=1 -- 0 0 0
check "" 2 eval CheckerMap --ctx type=300 -- 0 0 0
check "" 2 eval CheckerMap -- 0 0
check "" 2 eval

# hsv: the primaries, the wrap at 360 and saturation 0.
check "1 0 0" 0 hsv 0 1 1
check "4.76837158e-07 0 1" 0 hsv 240 1 1
check "1 4.76837158e-07 0" 0 hsv 360 1 1
check "0.5 0.5 0.5" 0 hsv 30 0 0.5
check "" 2 hsv 1 2
check "" 2 hsv a 1 1

# User property: the object's "tintwk.instUser." + name, else the defaults.
check "1 0 0 1" 0 eval UserPropertyMap -- 0 0 0
check "0.25 0.5 1 1" 0 eval UserPropertyMap name=tint --ctx user.tintwk.instUser.tint=0.25,0.5,1 -- 0 0 0
check "0.583333373 1" 0 eval UserPropertyMap name=tint --ctx user.tintwk.instUser.tint=0.25,0.5,1 --mono -- 0 0 0
check "0 0 1 1" 0 eval UserPropertyMap name=other defaultColor=0,0,1 --ctx user.tintwk.instUser.tint=1,1,1 -- 0 0 0
# Tonemap control with every part affected passes its input.
check "0.25 0.5 0.75 1" 0 eval TonemapControlMap inputMap=0.25,0.5,0.75 -- 0 0 0
# Debug: a quantity of the point as a colour; black off surfaces.
check "1 1 1 1" 0 eval DebugMap mode=backsideHit --ctx backside=1 -- 0 0 0
check "0 0 0 1" 0 eval DebugMap mode=backsideHit --ctx type=93 --ctx backside=1 -- 0 0 0
check "0.25 0.5 0.75 1" 0 eval DebugMap mode=uvw -- 0.25 0.5 0.75
check "0.5 0.5 1 1" 0 eval DebugMap mode=shadingNormal --ctx normal=0,0,1 -- 0 0 0
check "1 0 0 1" 0 eval DebugMap -- 0 0 0
check "0.572549045 0.811764717 0.945098042 1" 0 eval DebugMap mode=primitiveId --ctx primitive=1 -- 0 0 0
check "0.447058827 0.0549019612 0.0431372561 1" 0 eval DebugMap mode=materialId --ctx material=m -- 0 0 0
check "0 1 0 1" 0 eval DebugMap mode=wireColor --ctx user.tintwk.wireCol=0,1,0 -- 0 0 0
check "" 2 eval DebugMap mode=bogus -- 0 0 0
# Bump converter: a plain colour is passed through; a map's mono becomes a bump.
check "0.5 0.5 0.5 1" 0 eval BumpConverterMap map=0.5,0.5,0.5 -- 0 0 0
check "0 0 0" 0 eval BumpConverterMap map=0.5,0.5,0.5 --bump -- 0 0 0
check "0.100000016 -5.96046412e-09 0" 0 eval BumpConverterMap map=@CheckerMap map.map.softenFactor=0.2 --ctx pixelToWorld=1 --ctx duvw=0.05,0.05,0 --bump -- 0.5 0.25 0
# Normal: the flat colour, the decoded switches, the bump in the tangent frame.
check "0.5 0.5 1 1" 0 eval NormalMap -- 0 0 0
check "0.300000012 0.199999988 1 1" 0 eval NormalMap normalMap=0.8,0.3,1 flipR=1 swapRg=1 -- 0 0 0
check "0.700000048 0.5 0.600000024 1" 0 eval NormalMap normalMap=0.6,0.5,0.8 normalMultiplier=2 -- 0 0 0
check "0 0 0" 0 eval NormalMap --bump --ctx normal=0,0,1 -- 0 0 0
check "1 0 -1" 0 eval NormalMap normalMap=1,0.5,0.5 --bump --ctx normal=0,0,1 -- 0 0 0
# Multi: without slots, transparent black and mono 0.
check "0 0 0 0" 0 eval MultiMap -- 0 0 0
check "0 1" 0 eval MultiMap mixAmount=1 --mono -- 0 0 0
# Unsupported: the text map's mono (its colour goes through the host's un-mapping).
check "0.333333343 1" 0 eval UnsupportedMap --ctx rayType=3 --mono -- 0 0 0

exit $((failures > 0))
