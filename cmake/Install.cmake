# What `cmake --install` puts below its prefix, included once after every
# folder is added:
#
#   bin/                 the programs (tessaconv and its helpers, norix_probe,
#                        the pellam tools), run path $ORIGIN/../lib
#   lib/                 libNorixLib.so, libNorixLibImage.so, libTintwork.so,
#                        libpellam_networking.so, each a link to its SONAME
#                        lib<name>.so.<major>, itself a link to the file
#                        lib<name>.so.<PROJECT_VERSION>; run path $ORIGIN
#   include/             NorixLib/..., NorixLibImage/..., Tintwork/...
#   include/pellam_networking/
#                        pellam_*.h and the three utility headers they use
#   lib/cmake/<package>/ the CMake packages NorixLib (NorixLib::NorixLib,
#                        NorixLib::NorixLibImage), Tintwork (Tintwork::Tintwork)
#                        and pellam_networking
#                        (pellam_networking::pellam_networking), at
#                        PROJECT_VERSION, same major version compatible
#   lib/pkgconfig/       NorixLib.pc, NorixLibImage.pc, Tintwork.pc,
#                        pellam_networking.pc (relocatable)
#
# Every package is also an install component of the same name (its
# libraries, headers, package files and programs), and `tessaconv` the
# component of the converter and its helpers, so `cmake --install <build>
# --component <name>` installs one of them. tests/install_consumers.sh
# builds the "Using it" example of each library's README against an install.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZN_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake)
# Run paths relative to the installed file, so the prefix can move.
file(RELATIVE_PATH zn_bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
file(RELATIVE_PATH zn_pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" zn_pc_to_prefix "${zn_pc_to_prefix}")

# zn_install_headers(<component> <destination> <base folder> [<files>...])
# Installs headers below <destination> at their paths relative to <base folder>.
function(zn_install_headers component destination base)
  foreach(file ${ARGN})
    file(RELATIVE_PATH relative ${base} ${file})
    get_filename_component(folder ${relative} DIRECTORY)
    if(folder STREQUAL "")
      set(folder .)
    endif()
    list(APPEND by_folder_${folder} ${file})
    list(APPEND folders "${folder}")
  endforeach()
  list(REMOVE_DUPLICATES folders)
  foreach(folder IN LISTS folders)
    install(FILES ${by_folder_${folder}} DESTINATION ${destination}/${folder} COMPONENT ${component})
  endforeach()
endfunction()

# zn_public_headers(<variable> <folder>): the headers below a library's
# folder, without its tests/, tools/ and testing/ folders (test support and
# programs), at any depth.
function(zn_public_headers variable folder)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${folder}/*.h)
  list(FILTER headers EXCLUDE REGEX "/(tests|tools|testing)/")
  set(${variable} ${headers} PARENT_SCOPE)
endfunction()

# zn_install_package(<package> INCLUDES <folder> TARGETS <targets>... [DEPENDS <packages>...])
# The targets into lib/ as the export set of the package, their include
# folder (below the prefix), its <package>Config.cmake (finding DEPENDS
# first, in this prefix before elsewhere) and version file.
function(zn_install_package package)
  cmake_parse_arguments(ARG "" "INCLUDES" "TARGETS;DEPENDS" ${ARGN})
  foreach(target ${ARG_TARGETS})
    target_compile_features(${target} PUBLIC cxx_std_20)
    # lib<name>.so -> lib<name>.so.1 (the SONAME) -> lib<name>.so.1.0.0, so
    # versions of a library can be installed side by side.
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN"
      VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  endforeach()
  install(TARGETS ${ARG_TARGETS} EXPORT ${package}Targets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${package}
    INCLUDES DESTINATION ${ARG_INCLUDES})
  install(EXPORT ${package}Targets NAMESPACE ${package}::
    DESTINATION ${ZN_PACKAGE_DIR}/${package} COMPONENT ${package})
  set(ZN_PACKAGE ${package})
  set(ZN_PACKAGE_DEPENDENCIES "")
  foreach(dependency ${ARG_DEPENDS})
    string(APPEND ZN_PACKAGE_DEPENDENCIES
      "find_dependency(${dependency} ${PROJECT_VERSION} CONFIG HINTS \"\${CMAKE_CURRENT_LIST_DIR}/..\")\n")
  endforeach()
  set(dir ${PROJECT_BINARY_DIR}/packages/${package})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/PackageConfig.cmake.in
    ${dir}/${package}Config.cmake INSTALL_DESTINATION ${ZN_PACKAGE_DIR}/${package}
    NO_SET_AND_CHECK_MACRO)
  write_basic_package_version_file(${dir}/${package}ConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${dir}/${package}Config.cmake ${dir}/${package}ConfigVersion.cmake
    DESTINATION ${ZN_PACKAGE_DIR}/${package} COMPONENT ${package})
endfunction()

# zn_install_pkgconfig(<component> <name> <description> CFLAGS <flags> LIBS <flags> [REQUIRES <modules>])
function(zn_install_pkgconfig component name description)
  cmake_parse_arguments(ARG "" "CFLAGS;LIBS;REQUIRES" "" ${ARGN})
  set(ZN_PC_PREFIX "\${pcfiledir}/${zn_pc_to_prefix}")
  set(ZN_PC_NAME ${name})
  set(ZN_PC_DESCRIPTION "${description}")
  set(ZN_PC_CFLAGS "${ARG_CFLAGS}")
  set(ZN_PC_LIBS "${ARG_LIBS}")
  set(ZN_PC_REQUIRES "${ARG_REQUIRES}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/package.pc.in ${PROJECT_BINARY_DIR}/packages/${name}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/packages/${name}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT ${component})
endfunction()

# zn_install_programs(<component> <targets>...): the programs this build has.
function(zn_install_programs component)
  foreach(target ${ARGN})
    if(TARGET ${target})
      set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${zn_bin_to_lib}")
      install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
    endif()
  endforeach()
endfunction()

set(zn_includedir "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
set(zn_libdir "\${prefix}/${CMAKE_INSTALL_LIBDIR}")

# NorixLib and the image module's stand-in, one package.
if(TARGET NorixLib AND TARGET NorixLibImage)
  zn_install_package(NorixLib INCLUDES ${CMAKE_INSTALL_INCLUDEDIR} TARGETS NorixLib NorixLibImage)
  zn_public_headers(norix_headers ${PROJECT_SOURCE_DIR}/NorixLib)
  zn_install_headers(NorixLib ${CMAKE_INSTALL_INCLUDEDIR} ${PROJECT_SOURCE_DIR} ${norix_headers})
  file(GLOB norix_image_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/hosts/image/include/NorixLibImage/*.h)
  zn_install_headers(NorixLib ${CMAKE_INSTALL_INCLUDEDIR} ${PROJECT_SOURCE_DIR}/hosts/image/include
    ${norix_image_headers})
  zn_install_pkgconfig(NorixLib NorixLib "The foundation library"
    CFLAGS "-I\${includedir}" LIBS "-L\${libdir} -lNorixLib")
  zn_install_pkgconfig(NorixLib NorixLibImage "The image module's stand-in"
    REQUIRES NorixLib CFLAGS "-I\${includedir}" LIBS "-L\${libdir} -lNorixLibImage")
  zn_install_programs(NorixLib norix_probe)
endif()

if(TARGET Tintwork)
  zn_install_package(Tintwork INCLUDES ${CMAKE_INSTALL_INCLUDEDIR} TARGETS Tintwork DEPENDS NorixLib)
  zn_public_headers(tintwork_headers ${PROJECT_SOURCE_DIR}/Tintwork)
  zn_install_headers(Tintwork ${CMAKE_INSTALL_INCLUDEDIR} ${PROJECT_SOURCE_DIR} ${tintwork_headers})
  zn_install_pkgconfig(Tintwork Tintwork "The shading library"
    REQUIRES "NorixLib NorixLibImage" CFLAGS "-I\${includedir} -msse4.1" LIBS "-L\${libdir} -lTintwork")
endif()

# pellam_networking: include/pellam_*.h (not include/pellam_networking_private/)
# and the utility headers they include (UtilitySources.cmake), below one
# folder of their own.
if(TARGET pellam_networking)
  include(${PROJECT_SOURCE_DIR}/pellam_networking/UtilitySources.cmake)
  set(pn_destination ${CMAKE_INSTALL_INCLUDEDIR}/pellam_networking)
  zn_install_package(pellam_networking INCLUDES ${pn_destination} TARGETS pellam_networking)
  file(GLOB pn_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/pellam_networking/include/*.h)
  zn_install_headers(pellam_networking ${pn_destination} ${PROJECT_SOURCE_DIR}/pellam_networking/include ${pn_headers})
  zn_install_headers(pellam_networking ${pn_destination} ${PROJECT_SOURCE_DIR} ${PN_UTILITY_PUBLIC_HEADERS})
  zn_install_pkgconfig(pellam_networking pellam_networking "HTTP, TLS and the message pump"
    CFLAGS "-I\${includedir}/pellam_networking" LIBS "-L\${libdir} -lpellam_networking")
  zn_install_programs(pellam_networking pellam_httpd pellam_http pellam_pump)
endif()

# The converter and the helpers that go with it (the fixture makers and the
# test hosts stay in the build tree; tintwork_probe needs the test host's
# shade context).
zn_install_programs(tessaconv tessaconv abcls imgprobe znscene_dump)
