if(TARGET vandorelle_imap_client)
  vandorelle_benchmark(bench_imap PLAIN SOURCES ${CMAKE_CURRENT_LIST_DIR}/imap.cpp
                       LIBS vandorelle_imap_client vandorelle_bench_mail)
endif()
