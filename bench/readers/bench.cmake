# The conversion benchmark runs the built tool as a child process and reads
# its output back (the bytes it deflated) with the znmesh reader.
target_compile_definitions(${bench_area}_${bench_name} PRIVATE
  ZN_TESSACONV_PATH="$<TARGET_FILE:tessaconv>")
add_dependencies(${bench_area}_${bench_name} tessaconv)
# The PLY read benchmark calls the reader library in process.
set(ZN_BENCH_LIBS znutils_readers znutils_meshfile ZLIB::ZLIB)
