set(ZN_BENCH_LIBS Tintwork)
# The colour benchmarks race OpenColorIO.
find_package(PkgConfig REQUIRED)
pkg_check_modules(OPENCOLORIO REQUIRED IMPORTED_TARGET OpenColorIO)
list(APPEND ZN_BENCH_LIBS PkgConfig::OPENCOLORIO)
