if(TARGET vandorelle_app_logic AND TARGET vandorelle_html)
  vandorelle_benchmark(bench_html_reader PLAIN SOURCES ${CMAKE_CURRENT_LIST_DIR}/html_reader.cpp
                       LIBS vandorelle_app_logic vandorelle_html)
endif()
