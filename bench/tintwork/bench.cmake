set(ZN_BENCH_LIBS Tintwork zuno_shade)
