# A reply built by the composer's rules, sent through the private test mail
# server and found in the sender's Sent folder and the recipient's INBOX.
vandorelle_test(app_logic_reply_smtp_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/smtp/reply_send.cpp
  LIBS vandorelle_app_logic vandorelle_tls vandorelle_imap_client
  WRAPPER with-mailserver
  TIMEOUT 240)
