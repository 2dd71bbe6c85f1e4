if(TARGET vandorelle_core)
  vandorelle_benchmark(bench_grouping PLAIN SOURCES ${CMAKE_CURRENT_LIST_DIR}/grouping.cpp LIBS vandorelle_core)
endif()
