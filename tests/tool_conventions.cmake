# The command-line convention of every helper program (tool_conventions.sh):
# one row per program, one CTest test tool_conventions.<program> each.
#
#   zn_tool_row(<target> LABEL <deliverable> [NUMBER <arguments>] [SERVER <arguments>])
#
# NUMBER: arguments with a malformed number; the first argument beginning
# with "-" is the option the error must name, the one after it the value.
# Left out only for a program that takes no number.
# SERVER: the program is a server; the arguments it needs to start besides
# "--port 0" (may be empty: SERVER ""). It must print the port it bound.
# A row of a target this build does not have is skipped.
#
# Add a row for each new program, for instance:
#   zn_tool_row(pellam_httpd LABEL pellam_networking NUMBER --port abc SERVER "<folder to serve>")
#   zn_tool_row(pellam_http LABEL pellam_networking NUMBER --timeout x http://127.0.0.1:1/)
#   zn_tool_row(zunohost LABEL stubdesc NUMBER ...)
#   zn_tool_row(drhost LABEL farmlink NUMBER --port abc SERVER "")
#   zn_tool_row(abcls LABEL tessaconv NUMBER ...)
#   zn_tool_row(znscene_dump LABEL tessaconv NUMBER --time x scene.znscene)
function(zn_tool_row target)
  cmake_parse_arguments(ARG "" "LABEL" "NUMBER;SERVER" ${ARGN})
  if(NOT TARGET ${target})
    return()
  endif()
  set(server no)
  if("SERVER" IN_LIST ARGN)
    string(REPLACE ";" " " server "yes ${ARG_SERVER}")
  endif()
  set(labels ${ARG_LABEL} e2e tool_conventions)
  get_target_property(source_dir ${target} SOURCE_DIR)
  zn_component_label(${source_dir} component)
  if(component)
    list(APPEND labels ${component})
  endif()
  add_test(NAME tool_conventions.${target}
    COMMAND sh ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/tool_conventions.sh $<TARGET_FILE:${target}> "${server}" ${ARG_NUMBER})
  set_tests_properties(tool_conventions.${target} PROPERTIES LABELS "${labels}" TIMEOUT 60)
endfunction()

zn_tool_row(imgprobe LABEL tessaconv NUMBER --pixel x,1 in.tga)
zn_tool_row(make_sample_mesh LABEL tessaconv NUMBER --rings x out.znmesh)
zn_tool_row(make_reader_fixtures LABEL tessaconv)
zn_tool_row(norix_probe LABEL NorixLib NUMBER deflate --level x)
zn_tool_row(abcls LABEL tessaconv NUMBER --sample x archive.abc)
zn_tool_row(znscene_dump LABEL tessaconv NUMBER --time x scene.znscene)
zn_tool_row(zunohost LABEL stubdesc)
zn_tool_row(drhost LABEL farmlink NUMBER server --port abc SERVER server --lifetime 20)
zn_tool_row(pellam_httpd LABEL pellam_networking NUMBER --port abc SERVER)
zn_tool_row(pellam_http LABEL pellam_networking NUMBER --timeout x http://127.0.0.1:1/)
zn_tool_row(tintwork_probe LABEL Tintwork NUMBER hash --seed x)
zn_tool_row(pellam_pump LABEL pellam_networking NUMBER encode --code x)
