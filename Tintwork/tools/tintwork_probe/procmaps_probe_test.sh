#!/bin/bash
# eval for the gradient, fractal and cellular maps (and, as they come, the
# mapping randomizer and colour correct maps) as a user types it. Each case
# is the command line, the expected standard output and the exit status.
#   procmaps_probe_test.sh <tintwork_probe>
PROBE=${1:?usage: procmaps_probe_test.sh <tintwork_probe>}
. "$(dirname "$0")/probe_check.sh"

# Gradient: a new map runs black to white along v of uvw channel 1.
check "0.25 0.25 0.25 1
0.75 0.75 0.75 1" 0 eval GradientMap -- 0 0.25 0 0 0.75 0
# Stops by number: the middle one moved to 0.25 (v 0.5 lies a third of the
# way on to white), a fourth, red one appended at 0.75.
check "0.666666627 0.666666627 0.666666627 1" 0 eval GradientMap stops.1.position=0.25 -- 0 0.5 0
check "1 0 0 1" 0 eval GradientMap stops.3.color=1,0,0 stops.3.position=0.75 -- 0 0.75 0
check "" 2 eval GradientMap stops.5.position=0.5 -- 0 0 0
# Shapes by name: radial from the centre (u = 1 wraps to 0), tartan.
check "0 0 0 1
1 1 1 1" 0 eval GradientMap type=radial -- 0.5 0.5 0 1 0.5 0
check "1 1 1 1
0 0 0 1" 0 eval GradientMap type=tartan -- 0.5 0.1 0 0 0 0
# "solid" at a stop's own position shows the stop before it.
check "0 0 0 1
0.5 0.5 0.5 1" 0 eval GradientMap defaultInterpolation=solid -- 0 0.5 0 0 0.75 0
# Wrap modes: NoTiling rejects with opaque black; Clamp turns 1 into 0.
check "0 0 0 1" 0 eval GradientMap uvMapper.mapping.wrapV=NoTiling -- 0 1.5 0
check "0 0 0 1" 0 eval GradientMap uvMapper.mapping.wrapV=Clamp -- 0 1.5 0
check "0.300000012 0.300000012 0.300000012 1" 0 eval GradientMap type=mapped sourceMap=0.3,0.3,0.3 -- 0 0 0
check "" 2 eval GradientMap type=bogus -- 0 0 0

# Fractal: the main cardioid is white, a corner escapes at once; julia.
check "1 1 1 1
0 0 0 1" 0 eval FractalMap -- 0.5 0.5 0 0 0 0
check "1 1
0.0399999991 1" 0 eval FractalMap type=julia --mono -- 0.5 0.5 0 0.3 0.6 0
# NoTiling outside [0, 1] gives transparent black; one iteration gives 0 or 1.
check "0 0 0 0
1 1 1 1" 0 eval FractalMap iterations=1 uvMapper=@UvMapper uvMapper.mapping.wrapU=NoTiling -- 1.5 0.5 0 0.5 0.5 0
# The bump is the finite difference of the value: flat inside the set.
check "0 0 0" 0 eval FractalMap --bump --ctx duvw=0.01,0.01,0 -- 0.5 0.5 0

# Cellular: the nearest feature's distance in cells (object space), CHIPS.
check "0.341979831 1
0.257849604 1" 0 eval CellularMap --mono -- 0 0 0 -0.1 -0.1 -0.1
check "0.202576593 1" 0 eval CellularMap shape=CHIPS size=0.001 --mono -- 0.0005 0.0002 0.0001
check "0.658020139 0.341979831 0.341979831 1" 0 eval CellularMap lowColor=1,0,0 -- 0 0 0
check "0.0108163888 0.016674649 0.0421210229" 0 eval CellularMap --bump -- 0.1 0.2 0.3
check "" 2 eval CellularMap shape=SQUARE -- 0 0 0

# Colour correct: defaults pass the colour (white balance at 6500 K is 1),
# then exposure, inversion, hue, gamma; the settings of another map.
check "0.5 0.25 1 1" 0 eval ColorCorrectMap inputMap=0.5,0.25,1 -- 0 0 0
check "1 0.5 0.5 1" 0 eval ColorCorrectMap inputMap=0.5,0.25,0.25 linearAdjustments_exposure=1 -- 0 0 0
check "0.0562237203 0.187705755 0 1" 0 eval ColorCorrectMap inputMap=0.5,0.25,1 toneMapping_invertColors=1 -- 0 0 0
check "1 0.500000477 0.25 1" 0 eval ColorCorrectMap inputMap=0.5,0.25,1 toneMapping_hueShift=120 -- 0 0 0
check "0.499962658 1" 0 eval ColorCorrectMap inputMap=0.25,0.25,0.25 toneMapping_gamma=2 --mono -- 0 0 0
check "0.187705755 0.187705755 0.187705755 1" 0 eval ColorCorrectMap inputMap=0.25,0.25,0.25 \
  settingsSource=anotherMap settingsMap=@ColorCorrectMap settingsMap.toneMapping_invertColors=1 -- 0 0 0
# A LUT file that does not load leaves the colour as it is.
check "0.5 0.5 0.5 1" 0 eval ColorCorrectMap lut_enable=1 lut_fileName=$WORK/missing.cube inputMap=0.5,0.5,0.5 -- 0 0 0
check "" 2 eval ColorCorrectMap settingsSource=bogus -- 0 0 0

# Mapping randomizer: a plain input passes; without a hash source (the
# default hashes the instance, which the point lacks) the input is as it is.
check "0.200000003 0.400000006 0.600000024 1" 0 eval MappingRandomizerMap input=0.2,0.4,0.6 -- 0 0 0
check "1 1 1 1" 0 eval MappingRandomizerMap input=@CheckerMap offset_u=0.5,0.5,0 -- 0.25 0.25 0
R="input=@CheckerMap randomization.hash_primitive=1 tiling_blending=0"
check "0 0 0 1" 0 eval MappingRandomizerMap $R offset_u=0.5,0.5,0 --ctx primitive=3 -- 0.25 0.25 0
# The scale lock gives v the scale of u: (0.2, 0.3) becomes (0.4, 0.6).
check "0 0 0 1" 0 eval MappingRandomizerMap $R scale_u=2,2,0 scale_lock=1 --ctx primitive=3 -- 0.2 0.3 0
check "1 1 1 1" 0 eval MappingRandomizerMap $R scale_u=2,2,0 --ctx primitive=3 -- 0.2 0.3 0
# Stochastic cells draw their own offsets.
check "0 0 0 1
0 0 0 1
1 1 1 1
1 1 1 1" 0 eval MappingRandomizerMap $R tiling_stochastic=1 offset_u=0,1,0 --ctx primitive=3 \
  -- 0.25 0.25 0 1.25 0.25 0 2.25 0.25 0 3.25 0.25 0
# A gradient over v blended across two cells per tile at full reach.
check "0.5 0.5 0.5 1" 0 eval MappingRandomizerMap input=@GradientMap input.map.uvMapper.mapping.uvwMapChannel=0 \
  randomization.hash_primitive=1 tiling_blending=1 tiling_count=2 --ctx primitive=3 -- 0.25 0.25 0

exit $((failures > 0))
