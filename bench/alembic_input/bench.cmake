# The conversion benchmark writes its archive with the test-only writer and
# runs the built tool as a child process.
target_sources(${bench_area}_${bench_name} PRIVATE
  ${PROJECT_SOURCE_DIR}/znutils/alembic/archive/tests/support/TestArchiveWriter.cpp)
target_include_directories(${bench_area}_${bench_name} PRIVATE
  ${PROJECT_SOURCE_DIR}/znutils/alembic/archive/tests/support)
target_compile_definitions(${bench_area}_${bench_name} PRIVATE ZN_TESSACONV_PATH="$<TARGET_FILE:tessaconv>")
add_dependencies(${bench_area}_${bench_name} tessaconv)
# The writer stores each sample under the digest the archive reader checks.
target_link_libraries(${bench_area}_${bench_name} PRIVATE znutils_alembic_archive)
