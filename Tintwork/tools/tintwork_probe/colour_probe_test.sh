#!/bin/bash
# The colour verbs of tintwork_probe as a user types them: each case is the
# command line, the expected standard output and the expected exit status.
#   colour_probe_test.sh <tintwork_probe>
PROBE=${1:?usage: colour_probe_test.sh <tintwork_probe>}
. "$(dirname "$0")/probe_check.sh"

# A 2x2x2 cube that swaps red and blue.
printf 'LUT_3D_SIZE 2\n0 0 0\n0 0 1\n0 1 0\n0 1 1\n1 0 0\n1 0 1\n1 1 0\n1 1 1\n' >"$WORK/swap.cube"
printf 'LUT_3D_SIZE 1\n0 0 0\n' >"$WORK/tiny.cube"
: >"$WORK/empty.3dl"
check "result 0
0.25 0.5 0.75" 0 lut "$WORK/swap.cube" 1 2.2 1 map 0.75 0.5 0.25
check "result 0
0.5 0.5 0.5" 0 lut "$WORK/swap.cube" 1 2.2 0.5 map 0.75 0.5 0.25
check "result 4
0.75 0.5 0.25" 0 lut "$WORK/missing.cube" 29 2.2 1 map 0.75 0.5 0.25
check "result 3
0.75 0.5 0.25" 0 lut "$WORK/tiny.cube" 29 2.2 1 map 0.75 0.5 0.25
check "result 3
0.75 0.5 0.25" 0 lut "$WORK/empty.3dl" 29 2.2 1 map 0.75 0.5 0.25
check "result 0
0.75 0.5 0.25" 0 lut "$WORK/swap.cube" 0 2.2 1 map 0.75 0.5 0.25
check "" 2 lut "$WORK/swap.cube" 29 2.2 1 apply 0.75 0.5 0.25
check "" 2 lut "$WORK/swap.cube" x 2.2 1 map 0.75 0.5 0.25

check "0.613127947 0.0701047927 0.020585496" 0 convert srgb acescg 1 0 0
# Equal spaces: the identity up to single-precision rounding.
check "1 1.99999988 3.00000048" 0 convert widergb widergb 1 2 3
check "" 1 convert srgb SRGB 1 0 0
check "" 2 convert srgb acescg 1 0

# The last run's standard error holds the library's warning line.
expect_error() {
  grep -qxF "tintwork_probe: warning: $1" "$WORK/err" || {
    echo "FAIL: no warning '$1' in:"; cat "$WORK/err"; failures=$((failures + 1))
  }
}

cat >"$WORK/config.ocio" <<'CONFIG'
ocio_profile_version: 2
roles:
  default: Linear Rec.709 (sRGB)
  scene_linear: Linear Rec.709 (sRGB)
file_rules:
  - !<Rule> {name: Default, colorspace: default}
displays:
  sRGB:
    - !<View> {name: Gamma, colorspace: Gamma 2.2}
colorspaces:
  - !<ColorSpace>
    name: Linear Rec.709 (sRGB)
    encoding: scene-linear
  - !<ColorSpace>
    name: ACEScg
    encoding: scene-linear
    to_scene_reference: !<MatrixTransform> {matrix: [2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]}
  - !<ColorSpace>
    name: Gamma 2.2
    encoding: sdr-video
    from_scene_reference: !<ExponentTransform> {value: [2, 2, 2, 1], direction: inverse}
CONFIG
check "linear rec.709 (srgb)
widergb
acescg" 0 ocio "$WORK/config.ocio" names
check "2 0.5 1" 0 ocio "$WORK/config.ocio" convert ACEScg "Linear Rec.709 (sRGB)" 1 0.5 1
# A space the configuration lacks: the manager's identity, its warning, exit 1.
check "0.25 1 1" 1 ocio "$WORK/config.ocio" convert nowhere "Linear Rec.709 (sRGB)" 0.25 1 1
expect_error "OpenColorIO cannot make the transform from \"nowhere\" to \"Linear Rec.709 (sRGB)\", which stays the identity: Color space 'nowhere' could not be found."
check "0.5 0.25 1" 0 ocio "$WORK/config.ocio" view Gamma sRGB "Linear Rec.709 (sRGB)" 0.25 0.0625 1
# A file transform whose table (1000 per axis) holds two rows does not load:
# the conversion and the view answer identity, name the file and exit 1.
printf 'LUT_3D_SIZE 1000\n0 0 0\n1 1 1\n' >"$WORK/broken.cube"
cat >"$WORK/broken.ocio" <<'CONFIG'
ocio_profile_version: 2
roles:
  default: Linear Rec.709 (sRGB)
  scene_linear: Linear Rec.709 (sRGB)
file_rules:
  - !<Rule> {name: Default, colorspace: default}
displays:
  sRGB:
    - !<View> {name: Film, colorspace: Film}
colorspaces:
  - !<ColorSpace>
    name: Linear Rec.709 (sRGB)
    encoding: scene-linear
  - !<ColorSpace>
    name: Film
    encoding: sdr-video
    from_scene_reference: !<FileTransform> {src: broken.cube, interpolation: linear}
CONFIG
check "0.5 0.25 1" 1 ocio "$WORK/broken.ocio" view Film sRGB "Linear Rec.709 (sRGB)" 0.5 0.25 1
expect_error "OpenColorIO cannot make the view \"Film\" of display \"sRGB\" from \"Linear Rec.709 (sRGB)\", which stays the identity: The specified transform file '$WORK/broken.cube' could not be loaded."
check "0.5 0.25 1" 1 ocio "$WORK/broken.ocio" convert "Linear Rec.709 (sRGB)" Film 0.5 0.25 1
expect_error "OpenColorIO cannot make the transform from \"Linear Rec.709 (sRGB)\" to \"Film\", which stays the identity: The specified transform file '$WORK/broken.cube' could not be loaded."
check "" 1 ocio "$WORK/nothing.ocio" names
check "" 2 ocio "$WORK/config.ocio" list

[ "$failures" = 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all colour verbs answer as expected"
