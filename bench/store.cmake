if(TARGET vandorelle_store)
  vandorelle_benchmark(bench_store PLAIN SOURCES ${CMAKE_CURRENT_LIST_DIR}/store.cpp
                       ${CMAKE_CURRENT_LIST_DIR}/support/corpus.cpp LIBS vandorelle_store)
endif()
