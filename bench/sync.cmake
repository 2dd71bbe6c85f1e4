if(TARGET vandorelle_providers)
  vandorelle_benchmark(bench_sync PLAIN SOURCES ${CMAKE_CURRENT_LIST_DIR}/sync.cpp
                       LIBS vandorelle_providers vandorelle_bench_mail)
endif()
