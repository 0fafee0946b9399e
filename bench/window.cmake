# The whole viewer against MComix under a virtual display (window_bench.py):
#   cmake --build <build folder> --target bench_window
# Not part of "all": it makes books of large pages and runs for a few minutes.
# MComix, the anchor, is installed by scripts/install-deps bench, not with the
# test dependencies.
add_custom_target(bench_window
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/install-deps bench
  COMMAND xvfb-run -a -s "-screen 0 1600x1200x24" python3 ${CMAKE_CURRENT_LIST_DIR}/window_bench.py
          $<TARGET_FILE:razu> $<TARGET_FILE:razu-tool>
  DEPENDS razu razu-tool
  USES_TERMINAL
  VERBATIM)

# The floor the window benchmark compares the viewers with: a bare toolkit
# window that paints the next colour on a key press.
add_executable(bare_window ${CMAKE_CURRENT_LIST_DIR}/bare_window.cpp)
target_link_libraries(bare_window PRIVATE wxtoolkit)
add_dependencies(bench_window bare_window)
