# The test profile and its inbox seeding: built only when the mailer and the
# IMAP client they use are part of the build.
if(NOT "mailer" IN_LIST VANDORELLE_SUBSYSTEMS OR NOT "providers/imap/client" IN_LIST VANDORELLE_SUBSYSTEMS)
  return()
endif()

vandorelle_library(vandorelle_profile
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/profile.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/seed_inbox.cpp
  PUBLIC_LIBS vandorelle_config vandorelle_mailer vandorelle_imap_client
  PRIVATE_LIBS vandorelle_logging fmt::fmt)

vandorelle_test(seed_inbox_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/seed_inbox_test.cpp
  LIBS vandorelle_profile vandorelle_logging)

# Against the project's mail server: seeding a real INBOX.
vandorelle_test(seed_inbox_dovecot_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/seed_inbox_dovecot_test.cpp
  LIBS vandorelle_profile vandorelle_logging
  WRAPPER with-mailserver)

# activate_from_env in child processes, against scripts/mailserver on its
# fixed ports and a private keyring.
vandorelle_test(profile_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/profile_test.cpp
  LIBS vandorelle_profile vandorelle_logging
  NO_MAIN
  WRAPPER with-keyring
  TIMEOUT 300)
if(TEST profile_tests)
  set_tests_properties(profile_tests PROPERTIES RESOURCE_LOCK vandorelle_test_server_ports)
endif()
