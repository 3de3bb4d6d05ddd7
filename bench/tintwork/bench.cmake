set(ZN_BENCH_LIBS Tintwork)
