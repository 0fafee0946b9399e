# razu-tool against unzip and bsdtar, whole-process times (tool_bench.py):
#   cmake --build <build folder> --target bench_tool
# Not part of "all": it makes 420 MB of archives and runs for a few minutes.
add_custom_target(bench_tool
  COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/tool_bench.py $<TARGET_FILE:razu-tool>
          ${RAZU_CORPUS}/zip-libzip/manyfiles-zip.zip
  DEPENDS razu-tool
  USES_TERMINAL
  VERBATIM)
