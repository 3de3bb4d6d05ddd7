set(ZN_BENCH_LIBS Tintwork zuno_shade)
# The sky benchmarks write their data files with the generator of SkyMap/tools.
if(bench_name STREQUAL "sky_bench")
  target_sources(${bench_area}_${bench_name} PRIVATE ${PROJECT_SOURCE_DIR}/Tintwork/SkyMap/tools/SkyDataFileWriter.cpp)
endif()
