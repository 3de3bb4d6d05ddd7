# One library at a time installed into a temporary prefix and used from a
# project outside the tree, the example of its README (install_consumers.sh);
# the tessaconv case runs the installed converter.
include(GNUInstallDirs)
zn_script_cases(${CMAKE_CURRENT_LIST_DIR}/install_consumers.sh INSTALL_CASES)
set(install_labels_norixlib NorixLib)
set(install_labels_tintwork Tintwork)
set(install_labels_pellam_networking pellam_networking)
set(install_labels_tessaconv tessaconv)
foreach(case ${INSTALL_CASES})
  add_test(NAME install_consumer.${case}
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/install_consumers.sh ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR}
            ${CMAKE_CXX_COMPILER} ${CMAKE_GENERATOR} ${CMAKE_INSTALL_LIBDIR} ${case})
  set_tests_properties(install_consumer.${case} PROPERTIES
    LABELS "${install_labels_${case}};e2e;install" TIMEOUT 300)
endforeach()
