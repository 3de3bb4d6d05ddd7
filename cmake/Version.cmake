# The version every helper program reports with --version:
#   NAME VERSION (build REV)
# VERSION is the project() version; REV the git revision of the tree, or
# "unknown" without git. The programs link zn_tool_version (ToolVersion.h);
# only its one small translation unit depends on the revision, and it is
# rewritten only when the revision changes, so a commit relinks the programs
# and rebuilds nothing else.
set(ZN_VERSION_DIR ${CMAKE_CURRENT_LIST_DIR}/version)
set(ZN_VERSION_SOURCE ${CMAKE_BINARY_DIR}/generated/ToolVersionInfo.cpp)

# Runs on every build; touches the source only when its text changes.
add_custom_target(zn_tool_version_revision
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUTPUT=${ZN_VERSION_SOURCE}
          -DVERSION=${PROJECT_VERSION} -P ${ZN_VERSION_DIR}/WriteRevision.cmake
  BYPRODUCTS ${ZN_VERSION_SOURCE}
  COMMENT "" VERBATIM)

add_library(zn_tool_version STATIC ${ZN_VERSION_DIR}/ToolVersion.cpp ${ZN_VERSION_SOURCE})
add_dependencies(zn_tool_version zn_tool_version_revision)
target_include_directories(zn_tool_version PUBLIC ${ZN_VERSION_DIR})
