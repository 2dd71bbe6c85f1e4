# Compared in the same run against libnotmuch on the same corpus; without the
# library (scripts/deps.d/bench.txt) the benchmark is left out.
find_path(NOTMUCH_INCLUDE_DIR notmuch.h)
find_library(NOTMUCH_LIBRARY notmuch)
if(TARGET vandorelle_store AND NOTMUCH_INCLUDE_DIR AND NOTMUCH_LIBRARY)
  vandorelle_benchmark(bench_search PLAIN SOURCES ${CMAKE_CURRENT_LIST_DIR}/search.cpp
                       ${CMAKE_CURRENT_LIST_DIR}/support/corpus.cpp LIBS vandorelle_store ${NOTMUCH_LIBRARY})
  target_include_directories(bench_search PRIVATE ${NOTMUCH_INCLUDE_DIR})
endif()
