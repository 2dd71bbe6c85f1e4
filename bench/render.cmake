# Page runtime round trips in the real web view. Without a display it runs
# itself again through tests/support/with-xvfb.
if(TARGET vandorelle_ui)
  vandorelle_benchmark(bench_render SOURCES ${CMAKE_CURRENT_LIST_DIR}/render.cpp LIBS vandorelle_ui PLAIN)
  target_compile_definitions(bench_render PRIVATE VANDORELLE_SUPPORT_DIR="${VANDORELLE_SUPPORT_DIR}")
  # The window's own views when the program's shell is built.
  if(TARGET vandorelle_shell)
    target_link_libraries(bench_render PRIVATE vandorelle_shell)
    target_compile_definitions(bench_render PRIVATE VANDORELLE_BENCH_VIEWS)
  endif()
endif()
