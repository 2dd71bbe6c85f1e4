// Every effect that fails leaves one WARN line naming the effect, its account
// and the failure text, and never the account's password; effects that
// succeed leave none.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "app-logic/tests/effect_runner_fixture.hpp"
#include "logging/logger.hpp"

namespace vandorelle::app_logic::effect {
namespace {

namespace fs = std::filesystem;
using config::secret_store::SecretKind;

// The secret that no log line may hold. It is stored as the IMAP password before each test, so the
// effects have a real value to leak and the check for its absence means something.
constexpr const char* kPassword = "pw-Never-Logged-42";

// What the process writes to standard output (the console log) meanwhile.
class StdoutCapture {
 public:
  // Points file descriptor 1 itself at the file, so whatever is written through it is caught, by
  // whichever stream. The flush comes first: text still buffered from before would otherwise land
  // in the file.
  explicit StdoutCapture(const fs::path& file) : file_(file) {
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    // O_TRUNC matters because `logged` uses the same path for each effect of a test; without it
    // the lines of an earlier effect would be counted again.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
  }
  ~StdoutCapture() { restore(); }
  // Ends the capture before reading, so anything printed after this call, such as a test failure,
  // goes to the real output again.
  std::string text() {
    restore();
    std::ifstream in(file_);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
  }

 private:
  // Runs at most once: `saved_` becomes -1 afterwards, so the destructor does nothing after
  // `text()`, yet still puts the output back when an exception skips `text()`.
  void restore() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  fs::path file_;
  int saved_ = -1;
};

std::vector<std::string> warn_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.find(" WARN ") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

class EffectFailureLog : public testing::RunnerTest {
 protected:
  // Done for the suite and not for each test, since the logger is installed once per process.
  static void SetUpTestSuite() {
    auto logger = std::make_unique<logging::Logger>();
    logger->filter = logging::Filter::parse_lenient("warn");
    (void)logging::install_logger(std::move(logger));  // once per process
  }
  // The base setup runs first. What follows aims the update check, IMAP and SMTP at a port where
  // connecting fails, so the effects fail without a server.
  void SetUp() override {
    RunnerTest::SetUp();
    services.manifest_url = "https://127.0.0.1:1/downloads/latest.json";
    secrets->items[{account.id, SecretKind::Imap}] = kPassword;
    // Nothing listens on port 1: every connection fails.
    account.imap.host = "127.0.0.1";
    account.imap.port = 1;
    account.smtp = core::model::SmtpConfig{"127.0.0.1", 1, core::model::ConnectionSecurity::None, "me@example.org",
                                           {"me@example.org", std::nullopt}};
  }

  // The WARN lines that running the effect wrote.
  std::vector<std::string> logged(Effect effect) {
    StdoutCapture capture(tmp.path() / "stdout");
    (void)run(std::move(effect));
    return warn_lines(capture.text());
  }
};

// Each case holds an effect and the start of the line it must log. The searched text has no
// closing quote after the error, so "I/O error: " matches whatever follows it, and an empty error
// accepts any text. The update check belongs to no account and expects account="".
TEST_F(EffectFailureLog, EachFailedEffectLogsOneWarningWithItsAccountAndNeverTheSecret) {
  const std::string id = account.id.to_string();
  auto reply = mailer::OutgoingMessage::create({"me@example.org", std::nullopt}, {{"you@example.org", std::nullopt}},
                                               "Re: hi", "body");
  desktop->browser_error = "no browser";
  struct Case {
    Effect effect;
    std::string name, account, error;
  };
  const Case cases[] = {
      {Effect::SendReply{account, *account.smtp, reply, "k"}, "SendReply", id, "smtp error: "},
      {Effect::LoadAccount{account, core::sync_progress::make()}, "LoadAccount", id, "I/O error: "},
      {Effect::Batch{account, {{}}, "Moved.", {BatchAction::Trash{}}}, "Batch", id, "Failed to trash a message: "},
      {Effect::LoadFolders{account}, "LoadFolders", id, "I/O error: "},
      {Effect::OpenAttachment{{account, {}, "a.pdf", 0}}, "OpenAttachment", id, ""},
      {Effect::OpenHtmlView{account.id, "<m@x>", "<p>x</p>"}, "OpenHtmlView", id, "Could not open browser: no browser"},
      {Effect::CheckForUpdate{"0.1.2", false}, "CheckForUpdate", "", ""},
  };
  for (const auto& c : cases) {
    const auto lines = logged(c.effect);
    // Exactly one line: none would mean a silent failure, two a failure reported twice. Being an
    // ASSERT, it also guards the access to `lines[0]`.
    ASSERT_EQ(lines.size(), 1u) << c.name << ": " << ::testing::PrintToString(lines);
    const std::string& line = lines[0];
    EXPECT_NE(line.find(" WARN vandorelle_app_logic::effect: effect failed effect=\"" + c.name + "\" account=\"" +
                        c.account + "\" error=\"" + c.error),
              std::string::npos)
        << line;
    EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
  }
}

// Each test gets a new fixture, so `browser_error` is unset here and the same kind of OpenHtmlView
// effect that fails above succeeds. Picking no files counts as success too.
TEST_F(EffectFailureLog, EffectsThatSucceedLogNothing) {
  EXPECT_TRUE(logged(Effect::DebounceSearch{3}).empty());
  EXPECT_TRUE(logged(Effect::PickAttachments{}).empty());
  EXPECT_TRUE(logged(Effect::OpenHtmlView{{}, "<m@x>", "<p>x</p>"}).empty());
}

}  // namespace
}  // namespace vandorelle::app_logic::effect
