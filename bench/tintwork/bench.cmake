set(ZN_BENCH_LIBS Tintwork zuno_shade)
# The sky benchmarks write their data files with the generator of SkyMap/tools.
if(bench_name STREQUAL "sky_bench")
  target_sources(${bench_area}_${bench_name} PRIVATE ${PROJECT_SOURCE_DIR}/Tintwork/SkyMap/tools/SkyDataFileWriter.cpp)
endif()
# The colour benchmarks race OpenColorIO.
find_package(PkgConfig REQUIRED)
pkg_check_modules(OPENCOLORIO REQUIRED IMPORTED_TARGET OpenColorIO)
list(APPEND ZN_BENCH_LIBS PkgConfig::OPENCOLORIO)
# The texture sampling benchmark races OpenImageIO's TextureSystem.
if(bench_name STREQUAL "texturesampling_bench")
  pkg_check_modules(OPENIMAGEIO REQUIRED IMPORTED_TARGET OpenImageIO)
  list(APPEND ZN_BENCH_LIBS PkgConfig::OPENIMAGEIO)
endif()
# The hierarchy's benchmark races Embree's build and point query when the
# library is there (scripts/install-deps --bench); without it those are left out.
if(bench_name STREQUAL "bvh_bench")
  find_package(embree 3 QUIET)
  if(embree_FOUND)
    list(APPEND ZN_BENCH_LIBS embree)
    target_compile_definitions(${bench_area}_${bench_name} PRIVATE ZN_BENCH_HAVE_EMBREE=1)
  endif()
endif()
