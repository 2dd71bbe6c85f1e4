if(TARGET vandorelle_store)
  vandorelle_benchmark(bench_store PLAIN SOURCES ${CMAKE_CURRENT_LIST_DIR}/store.cpp LIBS vandorelle_store)
endif()
