# zn_add_component(<target> LABEL <deliverable> TEST_PREFIX <prefix>
#                  [SHARED] [FOLDERS <subfolders>...] [EXCLUDE <files>...]
#                  [LINKS <public>...] [PRIVATE_LINKS <private>...]
#                  [TEST_LIBS <libraries>...] [TEST_SOURCES <files>...])
#
# Declares one component: a library of the *.cpp files of the current folder
# and of the named subfolders (minus EXCLUDE, paths relative to the folder),
# and one GoogleTest binary <prefix>_<name> per tests/<name>_test.cpp that
# links the library, TEST_LIBS and TEST_SOURCES. Sets ZN_COMPONENT_TESTS in
# the caller to the test targets made. A component without sources stops
# the configure rather than dropping out of the build.
function(zn_add_component target)
  cmake_parse_arguments(ARG "SHARED" "LABEL;TEST_PREFIX"
    "FOLDERS;EXCLUDE;LINKS;PRIVATE_LINKS;TEST_LIBS;TEST_SOURCES" ${ARGN})
  if(NOT ARG_LABEL OR NOT ARG_TEST_PREFIX)
    message(FATAL_ERROR "zn_add_component(${target}) needs LABEL and TEST_PREFIX")
  endif()
  set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(folder ${ARG_FOLDERS})
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  foreach(file ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  if(NOT sources)
    message(FATAL_ERROR "component ${target} in ${CMAKE_CURRENT_SOURCE_DIR} has no sources")
  endif()
  if(ARG_SHARED)
    add_library(${target} SHARED ${sources})
  else()
    add_library(${target} STATIC ${sources})
  endif()
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
  target_link_libraries(${target} PUBLIC ${ARG_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})

  set(made "")
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  foreach(test_source ${tests})
    get_filename_component(test_name ${test_source} NAME_WE)
    set(name ${ARG_TEST_PREFIX}_${test_name})
    zn_add_gtest(${name} LABEL ${ARG_LABEL} SOURCES ${test_source} ${ARG_TEST_SOURCES}
      LIBS ${target} ${ARG_TEST_LIBS})
    if(TARGET ${name})
      list(APPEND made ${name})
    endif()
  endforeach()
  set(ZN_COMPONENT_TESTS ${made} PARENT_SCOPE)
endfunction()

# zn_add_planned_folder(<folder>), relative to the current folder.
# A planned folder is built when it has a CMakeLists.txt. One that is not
# there yet is skipped; one that holds sources but no build file stops the
# configure, so nothing drops out of the build silently. A folder whose
# only content is subfolders with their own build files builds those.
function(zn_add_planned_folder folder)
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
  if(EXISTS ${dir}/CMakeLists.txt)
    add_subdirectory(${folder})
    return()
  endif()
  if(NOT IS_DIRECTORY ${dir})
    return()
  endif()
  file(GLOB entries LIST_DIRECTORIES true ${dir}/*)
  foreach(entry ${entries})
    get_filename_component(name ${entry} NAME)
    if(IS_DIRECTORY ${entry} AND EXISTS ${entry}/CMakeLists.txt)
      add_subdirectory(${folder}/${name})
    elseif(IS_DIRECTORY ${entry})
      file(GLOB_RECURSE nested ${entry}/*.cpp ${entry}/*.h)
      if(nested)
        message(FATAL_ERROR "${rel}/${name} holds sources but no CMakeLists.txt")
      endif()
    elseif(NOT name STREQUAL "README.md")
      message(FATAL_ERROR "${rel} holds ${name} but no CMakeLists.txt")
    endif()
  endforeach()
endfunction()

