set(ZN_BENCH_LIBS NorixLib)
