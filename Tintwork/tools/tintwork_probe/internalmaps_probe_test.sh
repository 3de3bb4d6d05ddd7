#!/bin/bash
# The internal maps of converted scenes through the eval verb, as a user
# types them. Each case is the command line, the expected standard output
# and the expected exit status.
#   internalmaps_probe_test.sh <tintwork_probe>
PROBE=${1:?usage: internalmaps_probe_test.sh <tintwork_probe>}
. "$(dirname "$0")/probe_check.sh"

# Max falloff: black facing the camera, grey at the silhouette, white away;
# the Fresnel term at normal incidence for an index of 1.6.
check "0 0 0 1" 0 eval MaxFalloffMap --ctx normal=0,0,1 --ctx ray=0,0,-1 -- 0 0 0
check "0.5 0.5 0.5 1" 0 eval MaxFalloffMap --ctx normal=0,0,1 --ctx ray=1,0,0 -- 0 0 0
check "0.0318869203 0.0318869203 0.0318869203 1" 0 eval MaxFalloffMap type=fresnel --ctx normal=0,0,1 --ctx ray=0,0,-1 -- 0 0 0
check "1 1" 0 eval MaxFalloffMap type=distance_blend direction=world_x nearDistance=1 farDistance=3 --mono -- 0.5 0 0
check "" 2 eval MaxFalloffMap type=sideways -- 0 0 0

# Blinn to GGX: the table's entry 50, and the ends.
check "0.349999994 1" 0 eval BlinnToGgxMap blinnGlossiness=0.5,0.5,0.5 --mono -- 0 0 0
check "1 1" 0 eval BlinnToGgxMap blinnGlossiness=1,1,1 --mono -- 0 0 0
check "0.00999999978 1" 0 eval BlinnToGgxMap --mono -- 0 0 0
check "" 1 eval BlinnToGgxMap blinnGlossiness.map=@CheckerMap -- 0.25 0.25 0

# Slot multiply and top/bottom.
check "0.5 0 0 1" 0 eval SlotMultiplyMap first=0.5,0.5,0.5 second=1,0,0 -- 0 0 0
# A slot's fields by name: its multiplier; a tint of zero without blending
# gives black over a map; a field or mode it does not have is refused.
check "1 0 0 1" 0 eval SlotMultiplyMap first=0.5,0.5,0.5 first.intensityMultiplier=2 second=1,0,0 -- 0 0 0
check "0 0 0 1" 0 eval SlotMultiplyMap first.map=@CheckerMap first.mapTint=0,0,0 first.interpolationMode=none second=1,1,1 -- 0.25 0.25 0
check "" 2 eval SlotMultiplyMap first.tint=1,0,0 -- 0 0 0
check "" 2 eval SlotMultiplyMap first.interpolationMode=bogus -- 0 0 0
check "1 1" 0 eval TopBottomMap --mono --ctx normal=0,0,1 -- 0 0 0
check "0.5 1" 0 eval TopBottomMap --mono --ctx normal=1,0,0 -- 0 0 0
check "0 1" 0 eval TopBottomMap --mono --ctx normal=0,0,-1 -- 0 0 0
check "" 1 eval TopBottomMap -- 0 0 0

# Hair strands without data: red, and 0.
check "1 0 0 1" 0 eval HairFurStrandColorMap --ctx primitive=0 -- 0 0 0
check "0 1" 0 eval HairFurStrandDataMap --mono --ctx primitive=0 -- 0 0 0
check "" 1 eval HairFurStrandDataMap --bump -- 0 0 0

# Particle age without keys: black; off surfaces black too.
check "0 0 0 1" 0 eval MaxParticleAgeMap -- 0 0 0
check "0 1" 0 eval MaxParticleAgeMap --mono --ctx type=93 -- 0 0 0

exit $((failures > 0))
