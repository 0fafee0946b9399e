# Turning a page in the viewer against the bare JPEG decode of the page, and
# the parts of a turn (needs a display):
#   xvfb-run -a -s "-screen 0 1600x1200x24" <build folder>/bench_viewer
# The page pictures come from the tests' picture maker.
if(TARGET test_pictures)
add_executable(bench_viewer ${CMAKE_CURRENT_LIST_DIR}/bench_viewer.cpp)
target_link_libraries(bench_viewer PRIVATE benchmark::benchmark razu_app test_pictures test_books)
endif()
