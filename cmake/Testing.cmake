# zn_add_gtest(<name> LABEL <deliverable> SOURCES <files...> LIBS <targets...>)
# Builds one GoogleTest binary and registers its tests with CTest, labelled
# by deliverable, by component (zn_component_label of the first source) and
# "gtest", the label scripts/test runs a second time under ZN_TEST_LOCALE.
if(BUILD_TESTING)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  # One main for every GoogleTest binary; it reads ZN_TEST_LOCALE.
  add_library(zn_gtest_main STATIC ${CMAKE_CURRENT_LIST_DIR}/../tests/gtest_main.cpp)
  target_link_libraries(zn_gtest_main PUBLIC GTest::gtest)
endif()
# Every GoogleTest case runs under this CTest timeout (seconds): a case that
# hangs fails alone instead of holding the suite. Cases take a few seconds at
# most; the margin is for a loaded machine and the sanitizer build.
set(ZN_GTEST_TIMEOUT 120 CACHE STRING "CTest timeout of each GoogleTest case, in seconds")

function(zn_add_gtest name)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock zn_gtest_main)
  target_compile_definitions(${name} PRIVATE ZN_TEST_FIXTURES="${ZN_TEST_FIXTURES}")
  # Test code builds faster at -O1; the libraries under test keep -O2.
  target_compile_options(${name} PRIVATE $<$<CONFIG:Release>:-O1>)
  list(GET ARG_SOURCES 0 first_source)
  zn_component_label(${first_source} component)
  # Test names are the suite, the test and the parameter's name (from the
  # test's name generator, else its index), never the printed value.
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    NO_PRETTY_VALUES NO_PRETTY_TYPES
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ZN_GTEST_TIMEOUT})
  # The discovered tests get their labels when CTest reads them: the
  # discovery script cannot pass a list of labels, so a file read after the
  # discovered list sets both.
  set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  file(WRITE ${labels_file}
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${ARG_LABEL};${component};gtest\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
endfunction()

# zn_component_label(<path> <variable>): the component a source file or
# folder belongs to, as a label: its folder relative to the repository root
# without the tests/ folder and what lies below it (znutils/readers/tests/x.cpp
# gives znutils/readers, NorixLib/io/tests/y.cpp gives NorixLib/io).
function(zn_component_label path variable)
  get_filename_component(absolute ${path} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT IS_DIRECTORY ${absolute})
    get_filename_component(absolute ${absolute} DIRECTORY)
  endif()
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${absolute})
  string(REGEX REPLACE "(^|/)tests(/.*)?$" "" relative "${relative}")
  set(${variable} "${relative}" PARENT_SCOPE)
endfunction()

# zn_label_script_tests(): gives the tests that folders below this one add
# with add_test (the GoogleTest binaries label their own) the label of their
# component, through the folder's LABELS property, which CTest adds to the
# labels of every test of the folder and of the folders below it. The root
# tests/ folder labels its own runs. Call once, after every folder is added.
function(zn_label_script_tests)
  get_property(subdirs DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    zn_label_script_tests_in(${subdir})
  endforeach()
endfunction()

function(zn_label_script_tests_in dir)
  get_property(tests DIRECTORY ${dir} PROPERTY TESTS)
  zn_component_label(${dir} component)
  if(tests AND NOT component STREQUAL "")
    set_property(DIRECTORY ${dir} APPEND PROPERTY LABELS ${component})
  endif()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    zn_label_script_tests_in(${subdir})
  endforeach()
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
