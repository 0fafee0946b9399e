# Covers: razu-tool thumbnail on single large covers and on a folder of 200
# books (against evince-thumbnailer on the CBZ ones), and the shelf's cover
# workers with the thumbnail cache cold and warm (covers_bench.py):
#   cmake --build <build folder> --target bench_covers_run
# Not part of "all": it makes about 200 books and runs for a few minutes.
add_executable(bench_covers ${CMAKE_CURRENT_LIST_DIR}/bench_covers.cpp)
target_link_libraries(bench_covers PRIVATE reader)
add_custom_target(bench_covers_run
  COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/covers_bench.py $<TARGET_FILE:razu-tool> $<TARGET_FILE:bench_covers>
  DEPENDS razu-tool bench_covers
  USES_TERMINAL
  VERBATIM)
