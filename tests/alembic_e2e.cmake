# End-to-end cases of Alembic input over the fixture archives (tests/fixtures/alembic/).
zn_script_cases(${CMAKE_CURRENT_LIST_DIR}/e2e_alembic.sh ALEMBIC_E2E_CASES)
foreach(case ${ALEMBIC_E2E_CASES})
  add_test(NAME alembic_e2e.${case}
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/e2e_alembic.sh $<TARGET_FILE:tessaconv> ${ZN_TEST_FIXTURES} ${case})
  set_tests_properties(alembic_e2e.${case} PROPERTIES LABELS "tessaconv;e2e;znutils/alembic" TIMEOUT 120)
endforeach()
