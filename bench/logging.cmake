if(TARGET vandorelle_logging)
  vandorelle_benchmark(bench_logging SOURCES ${CMAKE_CURRENT_LIST_DIR}/logging.cpp LIBS vandorelle_logging)
endif()
