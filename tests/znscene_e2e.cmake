# End-to-end cases of znscene input through the built tessaconv.
if(NOT TARGET tessaconv OR NOT TARGET make_sample_mesh)
  return()
endif()
zn_script_cases(${CMAKE_CURRENT_LIST_DIR}/e2e_znscene.sh ZNSCENE_E2E_CASES)
foreach(case ${ZNSCENE_E2E_CASES})
  add_test(NAME znscene_e2e.${case}
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/e2e_znscene.sh $<TARGET_FILE:tessaconv> $<TARGET_FILE:make_sample_mesh> ${case})
  set_tests_properties(znscene_e2e.${case} PROPERTIES LABELS "tessaconv;e2e;znutils/znscene" TIMEOUT 120)
endforeach()
