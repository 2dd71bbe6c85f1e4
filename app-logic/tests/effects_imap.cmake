# The effect runner against the private test mail server (Dovecot + SMTP).
vandorelle_test(app_logic_effects_imap_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/effects_imap/effects_imap_test.cpp
  LIBS vandorelle_app_logic vandorelle_tls
  WRAPPER with-mailserver
  TIMEOUT 240)
