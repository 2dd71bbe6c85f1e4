if(TARGET vandorelle_imap_client)
  vandorelle_benchmark(bench_imap PLAIN SOURCES ${CMAKE_CURRENT_LIST_DIR}/imap.cpp LIBS vandorelle_imap_client)
  target_compile_definitions(bench_imap PRIVATE VANDORELLE_SUPPORT_DIR="${PROJECT_SOURCE_DIR}/tests/support")
endif()
