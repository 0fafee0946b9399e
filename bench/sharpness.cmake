# How close fitted pages come to an ideal Lanczos reduction of the same page,
# on fine print and on fine hatching, razu's without a display and MComix's
# (when installed) on a virtual screen in the same run:
#   <build folder>/bench_sharpness
# The pages are made with ImageMagick (text in DejaVu Sans) and in code.
if(TARGET test_pictures)
add_executable(bench_sharpness ${CMAKE_CURRENT_LIST_DIR}/bench_sharpness.cpp)
target_link_libraries(bench_sharpness PRIVATE reader test_pictures)
endif()
