# The sanitised HTML view in the real web view, on a private X server.
if("app" IN_LIST VANDORELLE_SUBSYSTEMS)
  vandorelle_test(sanitize_engine_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/engine/sanitize_engine_test.cpp
                  LIBS vandorelle_app_logic vandorelle_ui NO_MAIN WRAPPER with-xvfb TIMEOUT 300 LABELS engine)
endif()
