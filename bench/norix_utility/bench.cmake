find_package(PkgConfig REQUIRED)
pkg_check_modules(PCRE2_16_BENCH REQUIRED IMPORTED_TARGET libpcre2-16)
set(ZN_BENCH_LIBS NorixLib PkgConfig::PCRE2_16_BENCH)
