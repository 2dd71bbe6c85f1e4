# The window's views with the real dispatcher and effect runner, driven by
# real input in the web view under Xvfb, against the private mail server and
# the local release host.
if(TARGET vandorelle_shell AND TARGET vandorelle_tls)
  vandorelle_test(app_engine_tests
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/app_engine/app_engine_test.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/tests/app_engine/app_page.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/tests/app_engine/option_lists.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/tests/engine/harness.cpp
            ${PROJECT_SOURCE_DIR}/tests/support/https_fixture.cpp
    LIBS vandorelle_shell vandorelle_tls PkgConfig::LIBZIP
    NO_MAIN
    WRAPPER with-mailserver ${VANDORELLE_SUPPORT_DIR}/with-https-server ${VANDORELLE_SUPPORT_DIR}/with-xvfb
    TIMEOUT 300 LABELS engine)
endif()
if(TARGET app_engine_tests)
  vandorelle_embed_text(app_engine_tests FILE ${CMAKE_CURRENT_SOURCE_DIR}/tests/app_engine/contrast.js
                        HEADER app/tests/app_engine/contrast_js.hpp NAME kContrastJs
                        NAMESPACE vandorelle::ui::testing)
endif()
