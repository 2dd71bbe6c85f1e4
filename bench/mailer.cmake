if(TARGET vandorelle_mailer AND TARGET benchmark::benchmark)
  vandorelle_benchmark(bench_mailer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mailer.cpp LIBS vandorelle_mailer)
endif()
