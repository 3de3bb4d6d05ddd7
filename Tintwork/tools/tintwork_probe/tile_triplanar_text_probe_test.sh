#!/bin/bash
# eval of the tile, triplanar and text maps as a user types it. Each case is
# the command line, the expected standard output and the expected exit status.
#   tile_triplanar_text_probe_test.sh <tintwork_probe>
PROBE=${1:?usage: tile_triplanar_text_probe_test.sh <tintwork_probe>}
. "$(dirname "$0")/probe_check.sh"

# Text: the probe's context has no screen position, so the background shows.
check "0 0 0 1" 0 eval TextMap -- 0 0 0
check "1 0 0 1
1 0 0 1" 0 eval TextMap backgroundColor=1,0,0 text=Hello -- 0 0 0 5 5 0
check "0.333333343 1" 0 eval TextMap backgroundColor=0,1,0 --mono -- 0 0 0
check "0 0 0" 0 eval TextMap --bump -- 0 0 0
check "" 2 eval TextMap fontSize=big -- 0 0 0

exit $((failures > 0))
