# Shared by the benchmarks that talk to a private mail server.
if(TARGET vandorelle_imap_client)
  add_library(vandorelle_bench_mail STATIC ${CMAKE_CURRENT_LIST_DIR}/support/mail_server.cpp)
  target_link_libraries(vandorelle_bench_mail PUBLIC vandorelle_imap_client fmt::fmt)
  target_include_directories(vandorelle_bench_mail PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_definitions(vandorelle_bench_mail PRIVATE VANDORELLE_SUPPORT_DIR="${PROJECT_SOURCE_DIR}/tests/support")
  vandorelle_compile_options(vandorelle_bench_mail)
endif()
