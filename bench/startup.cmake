# Start-up of the real program beside a bare WebKitGTK window, under Xvfb,
# and a reading session in it driven through the X server's test input.
pkg_check_modules(XTEST IMPORTED_TARGET xtst x11)
if(TARGET vandorelle AND TARGET vandorelle_store AND XTEST_FOUND)
  vandorelle_benchmark(bench_startup
                       SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup.cpp ${CMAKE_CURRENT_LIST_DIR}/session.cpp
                               ${CMAKE_CURRENT_LIST_DIR}/support/corpus.cpp
                               ${CMAKE_CURRENT_LIST_DIR}/support/cached_account.cpp
                               ${CMAKE_CURRENT_LIST_DIR}/support/process_memory.cpp
                               ${CMAKE_CURRENT_LIST_DIR}/support/x_input.cpp
                       LIBS vandorelle_store vandorelle_config PkgConfig::GTK3 PkgConfig::WEBKIT PkgConfig::XTEST
                            fmt::fmt PLAIN)
  target_compile_definitions(bench_startup PRIVATE VANDORELLE_SUPPORT_DIR="${VANDORELLE_SUPPORT_DIR}"
                             VANDORELLE_PROGRAM="$<TARGET_FILE:vandorelle>")
  add_dependencies(bench_startup vandorelle)
endif()
