# Preview simplifiers and normals. The reference simplifier of the
# comparison is optional: without it that benchmark is left out.
set(ZN_BENCH_LIBS znutils_previewmesh)
find_package(meshoptimizer QUIET)
if(meshoptimizer_FOUND)
  list(APPEND ZN_BENCH_LIBS meshoptimizer::meshoptimizer)
  target_compile_definitions(${bench_area}_${bench_name} PRIVATE ZN_BENCH_HAVE_MESHOPT=1)
endif()
