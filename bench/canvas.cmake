# The canvas's peak memory (needs a display):
#   xvfb-run -a -s "-screen 0 1600x1200x24" <build folder>/bench_canvas
# The pictures come from the tests' picture maker.
if(TARGET test_pictures)
add_executable(bench_canvas ${CMAKE_CURRENT_LIST_DIR}/bench_canvas.cpp)
target_link_libraries(bench_canvas PRIVATE benchmark::benchmark razu_app test_pictures)
# Waits for the display to finish each turn through GDK.
pkg_check_modules(BENCH_GDK3 REQUIRED IMPORTED_TARGET gdk-3.0)
target_link_libraries(bench_canvas PRIVATE PkgConfig::BENCH_GDK3)
endif()
