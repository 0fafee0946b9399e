# ZTK extraction speed per scrambling mode against a read-and-CRC baseline, and
# the cost of opening books of 10,000 and 100,000 entries:
#   <build folder>/bench_ztk
add_executable(bench_ztk ${CMAKE_CURRENT_LIST_DIR}/bench_ztk.cpp)
target_link_libraries(bench_ztk PRIVATE benchmark::benchmark_main crate)
