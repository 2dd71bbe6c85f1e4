# "Show more" of an 18 MB body with the window's views in the real web view:
# click to the next handled key. Without a display it runs itself again
# through tests/support/with-xvfb.
if(TARGET vandorelle_shell)
  vandorelle_benchmark(bench_show_more SOURCES ${CMAKE_CURRENT_LIST_DIR}/show_more.cpp LIBS vandorelle_shell PLAIN)
  target_compile_definitions(bench_show_more PRIVATE VANDORELLE_SUPPORT_DIR="${VANDORELLE_SUPPORT_DIR}")
endif()
