/*
 * Checks read_document and security_from_socket_type on strings alone, without any server. config
 * wraps server elements in a complete document, kImap and kSmtp are the usual pair, and kExample
 * is what they give together; the table cases replace or add to these and compare the whole
 * result. The entity tests put a DOCTYPE before the root and check that no declared text reaches
 * the host name.
 */
#include "providers/autoconfig/document.hpp"

#include <gtest/gtest.h>

namespace vandorelle::providers::autoconfig {
namespace {

using Sec = ConnectionSecurity;

// The declaration takes up exactly the first line; the entity test cuts that line off by its
// length, so the two texts have to stay the same.
std::string config(std::string_view servers) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<clientConfig version=\"1.1\">\n"
         "<emailProvider id=\"example.com\"><domain>example.com</domain>\n" +
         std::string(servers) + "\n</emailProvider>\n</clientConfig>\n";
}

// The username element has no counterpart in ServerSettings and must not disturb the reading.
constexpr std::string_view kImap =
    R"(<incomingServer type="imap"><hostname>imap.example.com</hostname><port>993</port>
       <socketType>SSL</socketType><username>%EMAILADDRESS%</username></incomingServer>)";
constexpr std::string_view kSmtp =
    R"(<outgoingServer type="smtp"><hostname>smtp.example.com</hostname><port>587</port>
       <socketType>STARTTLS</socketType></outgoingServer>)";

// Takes host, port and security per protocol, which reads better in the tables; the return puts
// them into the member order of ServerSettings, hosts first, then ports, then securities.
ServerSettings settings(std::string imap_host, std::uint16_t imap_port, Sec imap_sec, std::string smtp_host,
                        std::uint16_t smtp_port, Sec smtp_sec) {
  return {std::move(imap_host), std::move(smtp_host), imap_port, smtp_port, imap_sec, smtp_sec};
}

const ServerSettings kExample = settings("imap.example.com", 993, Sec::Tls, "smtp.example.com", 587, Sec::StartTls);

TEST(SecurityFromSocketType, MapsKnownNamesAndDefaultsToTls) {
  // " starttls\n" covers trimming and letter case together. Empty and unknown names give Tls, so a
  // misspelt type does not turn encryption off.
  const std::pair<std::string_view, Sec> cases[] = {
      {"STARTTLS", Sec::StartTls}, {" starttls\n", Sec::StartTls}, {"PLAIN", Sec::None}, {"plain", Sec::None},
      {"SSL", Sec::Tls},           {"TLS", Sec::Tls},              {"", Sec::Tls},        {"bogus", Sec::Tls},
  };
  for (const auto& [text, security] : cases) EXPECT_EQ(security_from_socket_type(text), security) << text;
}

// The first IMAP element keeps its slot even when incomplete: without a port it makes the whole
// result empty, although the complete kImap follows. A self-closing element takes no slot, so
// there kImap counts. An incomingServer of type smtp fills the SMTP slot, and elements without a
// type are told apart by their names.
TEST(ReadDocument, TakesTheFirstServerOfEachKind) {
  // Without a socketType the defaults of ServerSettings remain: Tls for IMAP, StartTls for SMTP,
  // even on port 25. A port has to be a whole number that fits 16 bits: "+993" reads as 993, while
  // 99999 and "993a" leave no port and so no settings. Host text may hold character references,
  // such as &#46; for a dot, but a CDATA section does not count as text.
  const struct {
    const char* name;
    std::string xml;
    std::optional<ServerSettings> expected;
  } cases[] = {
      {"complete", config(std::string(kImap) + std::string(kSmtp)), kExample},
      {"pop3 first, IMAP in capitals second",
       config(R"(<incomingServer type="pop3"><hostname>pop.example.com</hostname><port>995</port></incomingServer>
                 <incomingServer type="IMAP"><hostname>imap.example.com</hostname><port>993</port></incomingServer>)" +
              std::string(kSmtp)),
       kExample},
      {"first IMAP server without port wins its slot",
       config(R"(<incomingServer type="imap"><hostname>imap.example.com</hostname></incomingServer>)" +
              std::string(kImap) + std::string(kSmtp)),
       std::nullopt},
      {"incomingServer of type smtp is the SMTP server",
       config(std::string(kImap) +
              R"(<incomingServer type="smtp"><hostname>out.example.com</hostname><port>25</port></incomingServer>)"),
       settings("imap.example.com", 993, Sec::Tls, "out.example.com", 25, Sec::StartTls)},
      {"servers without type attribute, no socket types",
       config(R"(<incomingServer><hostname> imap.example.com </hostname><port>+993</port></incomingServer>
                 <outgoingServer><hostname>smtp.example.com</hostname><port>587</port></outgoingServer>)"),
       settings("imap.example.com", 993, Sec::Tls, "smtp.example.com", 587, Sec::StartTls)},
      {"lower-case socket types",
       config(R"(<incomingServer type="imap"><hostname>i</hostname><port>143</port><socketType>plain</socketType>
                 </incomingServer><outgoingServer type="smtp"><hostname>s</hostname><port>465</port>
                 <socketType>ssl</socketType></outgoingServer>)"),
       settings("i", 143, Sec::None, "s", 465, Sec::Tls)},
      {"self-closing server element is ignored",
       config(R"(<incomingServer type="imap"/>)" + std::string(kImap) + std::string(kSmtp)), kExample},
      {"port over 65535", config(R"(<incomingServer type="imap"><hostname>i</hostname><port>99999</port>
                                    </incomingServer>)" + std::string(kSmtp)),
       std::nullopt},
      {"port with trailing letter", config(R"(<incomingServer type="imap"><hostname>i</hostname><port>993a</port>
                                              </incomingServer>)" + std::string(kSmtp)),
       std::nullopt},
      {"IMAP only", config(std::string(kImap)), std::nullopt},
      {"CDATA host name is ignored",
       config(R"(<incomingServer type="imap"><hostname><![CDATA[imap.example.com]]></hostname><port>993</port>
                 </incomingServer>)" + std::string(kSmtp)),
       std::nullopt},
      {"prefixed element names do not match",
       config(R"(<x:incomingServer xmlns:x="urn:x" type="imap"><x:hostname>i</x:hostname><x:port>1</x:port>
                 </x:incomingServer>)" + std::string(kSmtp)),
       std::nullopt},
      {"character references are decoded",
       config(R"(<incomingServer type="imap"><hostname>imap&#46;example&#x2E;com</hostname><port>993</port>
                 </incomingServer>)" + std::string(kSmtp)),
       settings("imap.example.com", 993, Sec::Tls, "smtp.example.com", 587, Sec::StartTls)},
      {"malformed after complete servers", config(std::string(kImap) + std::string(kSmtp) + "<oops>"), std::nullopt},
      {"not XML", "imap.example.com:993", std::nullopt},
      {"empty", "", std::nullopt},
  };
  // An error anywhere discards everything: the unclosed oops element comes after two complete
  // servers, and the result is still nothing.
  for (const auto& c : cases) EXPECT_EQ(read_document(c.xml), c.expected) << c.name;
}

TEST(ReadDocument, NeverExpandsOrLoadsEntities) {
  // A DOCTYPE has to stand between the XML declaration and the root, so a fresh declaration is
  // written before it and substr removes config's own. The substr applies to config's result, not
  // to the joined string.
  const std::string internal =
      "<?xml version=\"1.0\"?><!DOCTYPE clientConfig [<!ENTITY host \"imap.attacker.test\">]>" +
      config(R"(<incomingServer type="imap"><hostname>&host;</hostname><port>993</port></incomingServer>)" +
             std::string(kSmtp))
          .substr(std::string_view("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n").size());
  auto read = read_document(internal);
  // The document is still read: the host name counts as present, only with empty text.
  ASSERT_TRUE(read);
  EXPECT_EQ(read->imap_host, "") << "an entity reference reads as empty text";

  // Loading this entity would put the contents of a local file into the host name. The root is
  // called c here and the servers must still be found, so reading does not depend on the root's
  // name.
  const std::string external =
      "<?xml version=\"1.0\"?><!DOCTYPE c [<!ENTITY file SYSTEM \"file:///etc/hostname\">]>"
      "<c><incomingServer type=\"imap\"><hostname>&file;</hostname><port>993</port></incomingServer>" +
      std::string(kSmtp) + "</c>";
  auto loaded = read_document(external);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->imap_host, "") << "an external entity must never be loaded";

  // Each of l1 to l9 refers ten times to the entity before it, so l9 would expand to 10^9 copies
  // of "lol", about 3 GB.
  std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE c [<!ENTITY l0 \"lol\">";
  for (int i = 1; i < 10; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "\">";
  }
  laughs += "]><c><incomingServer type=\"imap\"><hostname>&l9;</hostname><port>993</port></incomingServer>" +
            std::string(kSmtp) + "</c>";
  auto bomb = read_document(laughs);
  // Refusing the document and reading the reference as empty text both pass; expanded text does
  // not.
  if (bomb) {
    EXPECT_EQ(bomb->imap_host, "");
  }
}

}  // namespace
}  // namespace vandorelle::providers::autoconfig
