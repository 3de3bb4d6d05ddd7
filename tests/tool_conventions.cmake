# The command-line convention of every helper program (tool_conventions.sh):
# one row per program, one CTest test tool_conventions.<program> each.
#
#   zn_tool_row(<target> LABEL <deliverable> [OPTIONS <row>...] [SERVERS <row>...])
#
# OPTIONS: one row for every option that takes a value, the words of a
# command line that gives it: the words before the option (a verb, the
# arguments and other options it needs), the option (the last word that
# begins with "--"), then for an option that takes a number (or a value of
# a fixed form) a malformed value and the words that must follow. Without a value only the missing value is checked. The words
# before the option also get an unknown option.
# SERVERS: for a server, the arguments of a run that binds port 0; it must
# name the port it bound, listen on loopback only, and end on SIGTERM
# leaving nothing in its TMPDIR.
# A row of a target this build does not have is skipped; a new program
# adds its row here.
function(zn_tool_row target)
  cmake_parse_arguments(ARG "" "LABEL" "OPTIONS;SERVERS" ${ARGN})
  if(NOT TARGET ${target})
    return()
  endif()
  set(rows "")
  foreach(row ${ARG_OPTIONS})
    list(APPEND rows --option ${row})
  endforeach()
  foreach(row ${ARG_SERVERS})
    list(APPEND rows --server ${row})
  endforeach()
  set(labels ${ARG_LABEL} e2e tool_conventions)
  get_target_property(source_dir ${target} SOURCE_DIR)
  zn_component_label(${source_dir} component)
  if(component)
    list(APPEND labels ${component})
  endif()
  add_test(NAME tool_conventions.${target}
    COMMAND sh ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/tool_conventions.sh $<TARGET_FILE:${target}> ${PROJECT_VERSION} ${rows})
  set_tests_properties(tool_conventions.${target} PROPERTIES LABELS "${labels}" TIMEOUT 180)
endfunction()

zn_tool_row(imgprobe LABEL tessaconv OPTIONS "--pixel x,1 in.tga" "--max-pixels x in.tga")
zn_tool_row(make_sample_mesh LABEL tessaconv OPTIONS "--rings x out.znmesh" "--segments 2 out.znmesh")
zn_tool_row(make_reader_fixtures LABEL tessaconv)
zn_tool_row(abcls LABEL tessaconv OPTIONS "--sample -1 archive.abc")
zn_tool_row(znscene_dump LABEL tessaconv OPTIONS "--time x scene.znscene" "scene.znscene --include")
zn_tool_row(norix_probe LABEL NorixLib
  OPTIONS "zip-ls a.zip f --ext" "zip-ls a.zip f --password" "zip-cat a.zip e --password"
          "http-serve --port abc" "http-serve --port 0 --host"
          "http-get http://127.0.0.1:1/ --timeout x" "http-post http://127.0.0.1:1/ body --timeout -1"
          "broadcast --data d --cycle 1 --port 70000" "broadcast --port 1 --cycle 1 --data"
          "broadcast --port 1 --data d --cycle soon"
          "model-write binary out.bin graph.txt --content-type"
          "model-write binary out.bin graph.txt --version x"
          "model-write binary out.bin graph.txt --compression 2"
          "model-read binary in.bin --version 1.5"
          "value-write binary schema.txt Root out.bin --definitions-version 3"
  SERVERS "http-serve --port 0")
zn_tool_row(tintwork_probe LABEL Tintwork
  OPTIONS "hash --seed x" "hash --context-type 256" "hash --material" "hash --persistent-id -1"
          "hash --gbuffer-id 4294967296" "hash --id 1"
          "ooc --dir" "ooc --gib x" "ooc --free x"
          "colormap --gamma x" "colormap --fnumber x" "colormap --iso x" "colormap --shutter x")
zn_tool_row(zunohost LABEL stubdesc)
zn_tool_row(drhost LABEL farmlink
  OPTIONS "server --port abc" "server --bind 10.0.0" "server --sessions 1.5" "server --lifetime soon"
          "client scene.txt --host 127.0.0.1:0" "client scene.txt --max x" "client scene.txt --timeout -1"
          "client scene.txt --bind x"
  SERVERS "server --port 0 --lifetime 20")
zn_tool_row(pellam_httpd LABEL pellam_networking
  OPTIONS "--root" "--port abc" "--threads 0"
  SERVERS "--port 0")
zn_tool_row(pellam_http LABEL pellam_networking
  OPTIONS "--data" "--header x http://127.0.0.1:1/" "--cacert" "--proxy nohost http://127.0.0.1:1/"
          "--timeout x http://127.0.0.1:1/")
zn_tool_row(pellam_pump LABEL pellam_networking
  OPTIONS "serve --endpoint /p/ --listen x" "serve --listen 127.0.0.1:0 --endpoint"
          "serve --listen 127.0.0.1:0 --endpoint /p/ --refuse 99" "serve --out"
          "send --url" "send --url http://127.0.0.1:1/p/ --upstreams 7"
          "send --url http://127.0.0.1:1/p/ --message 5:1:10" "send --attach"
          "send --url http://127.0.0.1:1/p/ --piece-bytes x" "send --query"
          "relay --endpoint /p/ --forward http://127.0.0.1:1/p/ --listen x" "relay --endpoint"
          "relay --listen 127.0.0.1:0 --endpoint /p/ --forward x"
          "encode --id xyz" "encode --code 0" "encode --priority 6" "encode --body-bytes x"
  SERVERS "serve --listen 127.0.0.1:0 --endpoint /p/"
          "relay --listen 127.0.0.1:0 --endpoint /p/ --forward http://127.0.0.1:1/p/")
