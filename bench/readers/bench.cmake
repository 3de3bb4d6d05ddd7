# The conversion benchmark runs the built tool as a child process.
target_compile_definitions(${bench_area}_${bench_name} PRIVATE
  ZN_TESSACONV_PATH="$<TARGET_FILE:tessaconv>")
add_dependencies(${bench_area}_${bench_name} tessaconv)
# The PLY read benchmark calls the reader library in process.
set(ZN_BENCH_LIBS znutils_readers)
