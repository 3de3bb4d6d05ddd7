#!/bin/bash
# The colour-mapping verb of tintwork_probe as a user types it: each case is
# the command line, the expected standard output and the expected exit status.
#   colormap_probe_test.sh <tintwork_probe>
PROBE=${1:?usage: colormap_probe_test.sh <tintwork_probe>}
. "$(dirname "$0")/probe_check.sh"

check "0.625 0.625 0.625" 0 colormap ReinhardOperator:highlightCompression=2 -- 1 1 1
check "1 1 1" 0 colormap --unmap ReinhardOperator:highlightCompression=2 -- 0.625 0.625 0.625
check "0.729740024 1 1.37035096" 0 colormap SimpleExposureOperator:simpleExposure=1 WhiteBalanceOperator LinearToSrgbOperator -- 0.25 0.5 1
check "1 1 1" 0 colormap --unmap SimpleExposureOperator:simpleExposure=1 -- 2 2 2
check "2 2 2" 0 colormap --disabled SimpleExposureOperator:simpleExposure=1 -- 2 2 2
check "2 2 2" 0 colormap SimpleExposureOperator:simpleExposure=1:enabled=0 -- 2 2 2
check "0.0444661416 0.0444661416 0.0444661416" 0 colormap PhotographicExposureOperator -- 1 1 1
check "0.177864566 0.177864566 0.177864566" 0 colormap --fnumber 8 PhotographicExposureOperator -- 1 1 1
# An f-number, shutter speed or gamma of 0 or below prepares the neutral value.
check "1 1 1" 0 colormap --fnumber 0 PhotographicExposureOperator -- 1 1 1
check "1 1 1" 0 colormap --shutter -50 PhotographicExposureOperator -- 1 1 1
check "0.25 0.5 1" 0 colormap --gamma 0 LinearToSrgbOperator -- 0.25 0.5 1
check "0.5 1 2" 0 colormap TintOperator:tint=0.5,1,2 -- 1 1 1
# Curves expect display values: a converter is put before them.
check "0.729740024 0.729740024 0.729740024" 0 colormap CurvesOperator -- 0.5 0.5 0.5
check "1 2 3" 0 colormap -- 1 2 3
check "" 1 colormap NoSuchOperator -- 1 1 1
check "" 2 colormap ReinhardOperator:unknownKey=1 -- 1 1 1
check "" 2 colormap ReinhardOperator:highlightCompression=x -- 1 1 1
check "" 2 colormap ReinhardOperator -- 1 1
check "" 2 colormap ReinhardOperator 1 1 1
check "" 2 colormap --gamma ReinhardOperator -- 1 1 1
check "" 2 colormap --bogus ReinhardOperator -- 1 1 1

# The pipeline verb: the default pipeline's classes, then its Base64 form,
# which reads back to the same classes (the text itself may differ in the
# stream's entity numbering).
DEFAULT_CLASSES="Pellam.SimpleExposureOperator
Pellam.WhiteBalanceOperator
Pellam.GreenMagentaTintOperator
Pellam.ContrastOperator
Pellam.SaturationOperator
Pellam.AcesOtOperator"
"$PROBE" pipeline default >"$WORK/default" || { echo "FAIL: pipeline default"; failures=$((failures + 1)); }
TEXT=$(tail -n 1 "$WORK/default")
[ "$(head -n 6 "$WORK/default")" = "$DEFAULT_CLASSES" ] || { echo "FAIL: pipeline default classes"; failures=$((failures + 1)); }
"$PROBE" pipeline from-b64 "$TEXT" >"$WORK/read" || { echo "FAIL: pipeline from-b64"; failures=$((failures + 1)); }
[ "$(head -n 6 "$WORK/read")" = "$DEFAULT_CLASSES" ] && [ "$(wc -l <"$WORK/read")" = 7 ] ||
  { echo "FAIL: pipeline from-b64 classes"; failures=$((failures + 1)); }
check "" 1 pipeline from-b64 "abc"
check "" 1 pipeline from-b64 "AAAA"
check "" 2 pipeline
check "" 2 pipeline from-b64
check "" 2 pipeline other

[ "$failures" = 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "the colour-mapping verb answers as expected"
