# zn_add_gtest(<name> LABEL <deliverable> SOURCES <files...> LIBS <targets...>)
# Builds one GoogleTest binary and registers its tests with CTest.
if(BUILD_TESTING)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

function(zn_add_gtest name)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE ZN_SHARED_FIXTURES="${ZN_SHARED_FIXTURES}")
  # Test code builds faster at -O1; the libraries under test keep -O2.
  target_compile_options(${name} PRIVATE $<$<CONFIG:Release>:-O1>)
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    PROPERTIES LABELS "${ARG_LABEL}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# zn_script_cases(<script> <variable>): the case labels of a shell script's
# top-level `case` (lines "name)" at the start of a line), so a script's
# cases are listed once, in the script.
function(zn_script_cases script variable)
  file(STRINGS ${script} lines REGEX "^[a-z0-9_]+\\)")
  set(cases "")
  foreach(line ${lines})
    string(REGEX REPLACE "^([a-z0-9_]+)\\).*" "\\1" name "${line}")
    list(APPEND cases ${name})
  endforeach()
  if(NOT cases)
    message(FATAL_ERROR "${script} has no cases")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script})
  set(${variable} ${cases} PARENT_SCOPE)
endfunction()
