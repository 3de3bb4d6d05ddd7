find_package(ZLIB REQUIRED)
set(ZN_BENCH_LIBS znutils_znscene_parser znutils_testing ZLIB::ZLIB)
