# The resampler, JPEG XR loading and its codec process, without a display:
#   <build folder>/bench_picture
# The pictures come from the tests' picture maker.
if(TARGET test_pictures)
add_executable(bench_picture ${CMAKE_CURRENT_LIST_DIR}/bench_picture.cpp)
target_link_libraries(bench_picture PRIVATE benchmark::benchmark picture test_pictures)
endif()
