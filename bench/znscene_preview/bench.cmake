# The whole-scene benchmark runs the built tool as a child process.
target_compile_definitions(${bench_area}_${bench_name} PRIVATE
  ZN_TESSACONV_PATH="$<TARGET_FILE:tessaconv>")
add_dependencies(${bench_area}_${bench_name} tessaconv)
