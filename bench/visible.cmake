# The visible conversation lists of a large account: first computation and
# the cached answer every render gets.
if(TARGET vandorelle_app_logic)
  vandorelle_benchmark(bench_visible PLAIN SOURCES ${CMAKE_CURRENT_LIST_DIR}/visible.cpp LIBS vandorelle_app_logic)
endif()
