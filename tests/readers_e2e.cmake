# End-to-end cases of the geometry readers through the built tessaconv.
find_package(ZLIB REQUIRED)
add_executable(make_reader_fixtures ${CMAKE_CURRENT_LIST_DIR}/make_reader_fixtures.cpp)
target_link_libraries(make_reader_fixtures PRIVATE ZLIB::ZLIB znutils_toolcommandline)
zn_script_cases(${CMAKE_CURRENT_LIST_DIR}/readers_e2e.sh READERS_E2E_CASES)
foreach(case ${READERS_E2E_CASES})
  add_test(NAME readers_e2e.${case}
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/readers_e2e.sh $<TARGET_FILE:tessaconv>
      $<TARGET_FILE:make_reader_fixtures> ${ZN_TEST_FIXTURES} ${case})
  set_tests_properties(readers_e2e.${case} PROPERTIES LABELS "tessaconv;e2e;znutils/readers" TIMEOUT 120)
endforeach()
