# Start-up of the real program beside a bare WebKitGTK window, under Xvfb.
if(TARGET vandorelle AND TARGET vandorelle_store)
  vandorelle_benchmark(bench_startup SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup.cpp ${CMAKE_CURRENT_LIST_DIR}/support/corpus.cpp
                       LIBS vandorelle_store vandorelle_config PkgConfig::GTK3 PkgConfig::WEBKIT fmt::fmt PLAIN)
  target_compile_definitions(bench_startup PRIVATE VANDORELLE_SUPPORT_DIR="${VANDORELLE_SUPPORT_DIR}"
                             VANDORELLE_PROGRAM="$<TARGET_FILE:vandorelle>")
  add_dependencies(bench_startup vandorelle)
endif()
