#!/bin/sh
# zunohost on the built library: each verb, and its errors.
# usage: zunohost_test.sh ZUNOHOST LIBSTUBDESC OTHER_SO OLD_VERSION_SO
set -u
host=$1 lib=$2 other=$3 old=$4
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# expect_line VERB... -- LINE: the output of the verb holds exactly that line.
expect_line() {
  line=$1; shift
  out=$("$host" "$lib" "$@" 2>&1) || fail "$* exited $?"
  printf '%s\n' "$out" | grep -qxF -- "$line" || fail "$*: no line '$line'"
}

# expect_error RC TEXT ARGS...: fails with that code and says TEXT on stderr.
expect_error() {
  rc=$1 text=$2; shift 2
  err=$("$host" "$@" 2>&1 >/dev/null)
  got=$?
  [ "$got" = "$rc" ] || fail "$*: exit $got, expected $rc"
  printf '%s\n' "$err" | grep -qF -- "$text" || fail "$*: no '$text' in '$err'"
}

count=$("$host" "$lib" count) || fail "count exited $?"
[ "$count" -ge 180 ] 2>/dev/null || fail "count '$count'"

expect_line "0 FilterArea 2005052601" list
expect_line "$((count - 1)) PluginParameterStore 20171002" list
expect_line "$((count - 2)) ZunoSceneAsset 20170926" list
list=$("$host" "$lib" list)
[ "$(printf '%s\n' "$list" | wc -l)" = "$count" ] || fail "list has not $count lines"
printf '%s\n' "$list" | grep -q ' ZunoClipper 201406091543$' || fail "64-bit class id of ZunoClipper"

expect_line "classId 148601036" describe SettingsDecal
expect_line "info Dummy" describe SettingsDecal
expect_line "supports 0x77770010 SceneSettings yes" describe SettingsDecal
expect_line "supports 0x77790001 SceneObject no" describe SettingsDecal
expect_line "declarations 1" describe SettingsDecal
expect_line 'addParamBool("dont_affect_settings", false, -1, null, null)' describe SettingsDecal
expect_line "declarations 0" describe FilterPoint
expect_line 'addParamString("color_set_name", null, -1, null, null)' describe SettingsVertexBaker
expect_line "supports 0x2005072410 VolumeShader yes" describe EnvironmentFog

expect_line "instance ZunoClipper with a parameter list" query ZunoClipper 0x77790001
expect_line "query 0x77790001: marker 0xDEAD" query ZunoClipper 0x77790001
expect_line "query 0x7776FFFF: interface 0x7776FFFF EXT_ZUNO_PLUGIN owned by the instance" query ZunoClipper 0x7776FFFF
expect_line "query 0x77780005: null" query ZunoClipper 0x77780005
expect_line "deleted; parameter lists alive: 0" query ZunoClipper 0x77780005
expect_line "query 0x2005072410: marker 0xDEAD" query EnvironmentFog 137523307536
expect_line "query 0x5072410: null" query EnvironmentFog 0x05072410
expect_line "query 0x77770010: null" query PluginParameterStore 0x77770010
expect_line "instance FilterPoint with a parameter list" query FilterPoint 0x77770010

# The texture, UVW generator, material and BRDF descriptions in the loaded library.
[ "$count" -ge 519 ] 2>/dev/null || fail "count '$count' lacks the texture and material types"
expect_line "classId 201711131435" describe MaterialOverrider
expect_line "supports 0x780B88A9 UvwGenerator yes" describe UVWGenMaxPointCloud
expect_line "query 0x780B88A9: marker 0xDEAD" query UVWGenMaxPointCloud 2014021801
expect_line "query 0x7782F8E5: null" query TexRgbaSplit 0x7782F8E5
expect_line 'setParamAliases("transfer_function", "color_space")' describe RawBitmapBuffer

dump=$("$host" "$lib" dump) || fail "dump exited $?"
[ "$(printf '%s\n' "$dump" | wc -l)" = "$count" ] || fail "dump has not $count lines"
first='{"index":0,"name":"FilterArea","classId":2005052601,"categories":[2004287487,2004287504],"rows":[{"call":"addParamFloat","name":"size","count":-1,"flag":null,"default":1.5,"desc":"Filter width in pixels","guides":null}]}'
[ "$(printf '%s\n' "$dump" | head -n 1)" = "$first" ] || fail "first dump line"
if command -v python3 >/dev/null 2>&1; then
  printf '%s\n' "$dump" | python3 -c '
import json, sys
rows = {}
for n, line in enumerate(sys.stdin):
    d = json.loads(line)
    assert d["index"] == n
    rows[d["name"]] = d["rows"]
assert len(rows["EmbShaderSim"]) == 188 and rows["EmbShaderSim"] == rows["EmbShaderVoxelShader"]
assert rows["SceneMetadata"][0]["default"] is None
assert rows["InfoRenderEngine"][0]["default"] == ""
assert rows["SettingsVertexBaker"][1]["desc"] is None
t = [r for r in rows["BakeView"] if r["call"] == "addParamTransform"]
assert [r["flag"] for r in t] == [0, 1]
' || fail "dump does not read back as the expected JSON"
fi

expect_error 1 'no type named "NoSuchType"' "$lib" describe NoSuchType
expect_error 1 'no type named "NoSuchType"' "$lib" query NoSuchType 1
expect_error 2 'argument ID: malformed number' "$lib" query ZunoClipper 0x1G
expect_error 2 'argument ID: malformed number' "$lib" query ZunoClipper -5
expect_error 2 "unknown verb 'frobnicate'" "$lib" frobnicate
expect_error 2 "verb 'describe' needs more operands" "$lib" describe
expect_error 1 'cannot load' /no/such/library.so count
expect_error 1 'does not export getLibDesc' "$other" count
expect_error 1 'API major version 5, expected 6' "$old" count

[ "$fails" = 0 ] || { echo "$fails failures"; exit 1; }
echo "all zunohost checks passed"
