# The read benchmark generates its archive with the test-only writer.
target_sources(${bench_area}_${bench_name} PRIVATE
  ${PROJECT_SOURCE_DIR}/znutils/alembic/archive/tests/support/TestArchiveWriter.cpp)
target_include_directories(${bench_area}_${bench_name} PRIVATE
  ${PROJECT_SOURCE_DIR}/znutils/alembic/archive/tests/support)
set(ZN_BENCH_LIBS znutils_alembic_archive)
