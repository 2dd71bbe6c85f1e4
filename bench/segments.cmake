if(TARGET vandorelle_app_logic AND TARGET vandorelle_html)
  vandorelle_benchmark(bench_segments PLAIN SOURCES ${CMAKE_CURRENT_LIST_DIR}/segments.cpp
                       LIBS vandorelle_app_logic vandorelle_html)
endif()
