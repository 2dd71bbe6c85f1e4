if(TARGET vandorelle_autoconfig AND TARGET benchmark::benchmark)
  vandorelle_benchmark(bench_autoconfig_document
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/autoconfig_document.cpp
    LIBS vandorelle_autoconfig)
endif()
