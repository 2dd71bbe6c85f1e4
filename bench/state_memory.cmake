# Resident memory of the application state around a big account's list: at
# its peak, once dropped, and after giving the freed heap back.
if(TARGET vandorelle_app_logic)
  vandorelle_benchmark(bench_state_memory PLAIN SOURCES ${CMAKE_CURRENT_LIST_DIR}/state_memory.cpp
                       ${CMAKE_CURRENT_LIST_DIR}/support/corpus.cpp LIBS vandorelle_app_logic)
endif()
