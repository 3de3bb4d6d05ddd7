# Files-layer benchmarks: NorixLib, and zlib for the plain zlib loop.
find_package(ZLIB REQUIRED)
set(ZN_BENCH_LIBS NorixLib ZLIB::ZLIB)
