# The thumbnails side bar on a 1,000-page book against MComix's thumbnail bar
# under a virtual display (thumbnail_bench.py):
#   cmake --build <build folder> --target bench_thumbnails
# Not part of "all": it makes a book of large pages and runs for minutes.
add_custom_target(bench_thumbnails
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/install-deps bench
  COMMAND xvfb-run -a -s "-screen 0 1600x1200x24" python3 ${CMAKE_CURRENT_LIST_DIR}/thumbnail_bench.py
          $<TARGET_FILE:razu>
  DEPENDS razu
  USES_TERMINAL
  VERBATIM)
