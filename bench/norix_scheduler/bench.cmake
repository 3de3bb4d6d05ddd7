# The scheduler benchmark links NorixLib and, for comparison only, TBB.
find_package(TBB REQUIRED)
set(ZN_BENCH_LIBS NorixLib TBB::tbb)
