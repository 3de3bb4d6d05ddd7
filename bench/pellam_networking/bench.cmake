# Internal classes are reached through the static test archive.
set(ZN_BENCH_LIBS pellam_networking_testlib)
