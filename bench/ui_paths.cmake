# UI-thread time of the unified list's changes and of search answers at
# account scale, beside the grouping and cutting done off that thread.
if(TARGET vandorelle_app_logic)
  vandorelle_benchmark(bench_ui_paths PLAIN SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_paths.cpp
                       ${CMAKE_CURRENT_LIST_DIR}/support/corpus.cpp LIBS vandorelle_app_logic)
endif()
