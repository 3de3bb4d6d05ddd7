# cmake -DSOURCE_DIR=... -DOUTPUT=... -DVERSION=... -P WriteRevision.cmake
# Writes the definitions of ToolVersion.h for the tree's current revision,
# leaving the file alone when it would not change.
set(revision "")
find_program(GIT git)
if(GIT)
  execute_process(COMMAND ${GIT} rev-parse --short HEAD WORKING_DIRECTORY ${SOURCE_DIR}
    OUTPUT_VARIABLE revision OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  if(failed)
    set(revision "")
  endif()
endif()
if(revision STREQUAL "")
  set(revision unknown)
endif()
set(text "// Written by WriteRevision.cmake at build time; do not edit.
namespace ZnVersion {
extern const char *const kVersion = \"${VERSION}\";
extern const char *const kRevision = \"${revision}\";
} // namespace ZnVersion
")
set(old "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
