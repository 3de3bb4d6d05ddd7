#!/bin/bash
# The sky map and sun verbs of tintwork_probe as a user types them: values
# the sky and sun define exactly, and the usage errors and refusals.
#   sky_probe_test.sh <tintwork_probe>
PROBE=${1:?usage: sky_probe_test.sh <tintwork_probe>}
. "$(dirname "$0")/probe_check.sh"

# The ground below the horizon: 20 times the multiplier times the ground colour.
check "4 4 4
4 4 4" 0 sky mode=hosek skyAffectGround=0 eval 1 0 0 0 1 -0.5
check "8 8 8" 0 sky mode=preetham skyAffectGround=0 multiplier=2 eval 0 0 -1
# The artistic model's defaults at the zenith: 12 times the zenith colour.
check "0.752941251 2.77647114 6.21176529" 0 sky mode=rawafake sun_dirTo=0,0,-1 eval 0 0 1
# Radiance and transmittance are the Prague model's only.
check "0 0 0" 0 sky mode=hosek radiance 1 0 0 1
check "1 1 1" 0 sky mode=rawafake transmittance 1 1000
# Clouds that show nothing leave the sky as it is.
a=$("$PROBE" sky mode=rawafake eval 0.3 0.2 0.9)
check "$a" 0 sky mode=rawafake clouds.enable=1 clouds.amount=0 clouds.cirrusAmount=0 eval 0.3 0.2 0.9
# A turbidity below its declared minimum is passed on (with a warning):
# the Preetham sky takes it at 1.7, as from a host.
check "$("$PROBE" sky mode=preetham turbidity=1.7 eval 0 0 1)" 0 sky mode=preetham turbidity=1 eval 0 0 1
"$PROBE" sky mode=preetham turbidity=1 eval 0 0 1 2>"$WORK/err.txt" >/dev/null
[ "$(cat "$WORK/err.txt")" = "tintwork_probe: warning: turbidity=1 is below the minimum 1.70000005; passed on as given" ] ||
  { echo "FAIL: turbidity=1 warning '$(cat "$WORK/err.txt")'"; failures=$((failures + 1)); }
check "" 2 sky mode=nope eval 0 0 1
check "" 2 sky no_such=1 eval 0 0 1
check "" 2 sky eval 0 0
check "" 2 sky eval
check "" 2 sky radiance 1 0 0
check "" 2 sky transmittance 1
check "" 2 sky dance 1 2 3
check "" 2 sky eval 0 x 1

check "6.21681684e-05" 0 sun solid-angle 1
check "0" 0 sun solid-angle 0
check "2000000 2000000 2000000" 0 sun luminance colorMode=constantWhite 4
check "124.336334 124.336334 124.336334" 0 sun flux colorMode=constantWhite 4
check "0 0 0" 0 sun luminance colorMode=constantWhite colorMultiplier=0,0,0 4
# Outside the disc the sampler gives nothing.
check "0 0 0" 0 sun sample 1 0 0
check "" 2 sun
check "" 2 sun solid-angle
check "" 2 sun luminance
check "" 2 sun flux 1 2
check "" 2 sun luminance 1.5
check "" 2 sun sample 0 0
check "" 2 sun luminance colorMode=bright 4
check "" 2 sun shine 1

exit $((failures > 0))
