# The DR transport, and socat as the reference byte pipe.
target_link_libraries(${bench_area}_${bench_name} PRIVATE farmlink_impl)
