// `ringsift --check`: the --check row of the front end, and what the
// modem's replies are read as and said to mean.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bounded_text_print.h"
#include "platform/posix/line/modem_check.h"
#include "platform/posix/process/front_end.h"

namespace ringsift::platform::posix {
namespace {

using Action = FrontEndChoice::Action;

// The front end fills a choice it is handed and gets pointers to the caller's strings, without the
// program's name. Tests read the choice after those strings are gone, so it has to hold its own
// copies.
FrontEndChoice readOnThisMachine(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv;
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  FrontEndChoice choice;
  readArguments(argv, choice);
  return choice;
}

TEST(CheckRequest, TakesTheDeviceAndWordsAsAWatchDoesAndWatchesNothing) {
  const FrontEndChoice check = readOnThisMachine({"--check", "/dev/ttyACM0", "B:1200", "N:ATZ"});
  EXPECT_EQ(check.action, Action::CheckModem);
  EXPECT_EQ(check.device, "/dev/ttyACM0");
  // The device is taken out, and the rest stays in the order given.
  EXPECT_EQ(wordsOf(check.words), (std::vector<std::string>{"B:1200", "N:ATZ"}));
  EXPECT_FALSE(check.watches);
  // --check is found behind a word of the tail as well; it need not come first.
  EXPECT_EQ(readOnThisMachine({"B:1200", "--check"}).action, Action::CheckModem);
  // A request first still wins; the version and the help are asked for.
  EXPECT_EQ(readOnThisMachine({"--check", "H"}).action, Action::ShowHelp);
  // E, too, goes before the check, but its action is Run, since the program itself carries it out.
  EXPECT_EQ(readOnThisMachine({"--check", "E"}).action, Action::Run);
  EXPECT_EQ(readOnThisMachine({"--version", "--check"}).action, Action::ShowVersion);
  // --check takes no value, and it cannot be combined with a log.
  for (const auto& refused :
       std::vector<std::vector<std::string>>{{"--check=yes"}, {"--check", "--log=/tmp/x.log"}}) {
    const FrontEndChoice choice = readOnThisMachine(refused);
    EXPECT_EQ(choice.action, Action::Refuse) << refused.back();
    // Only the option's name is looked for, so the refusal may be reworded as long as it names
    // --check.
    EXPECT_NE(choice.refusal.view().find("--check"), std::string::npos) << choice.refusal;
  }
}

TEST(CheckReplies, EchoInformationAndResultComeApart) {
  struct Case {
    const char* command;
    std::string received;
    bool complete;
    std::vector<std::string> lines;
    std::string result;
    bool echoed;
  };
  // A reply is split into the echo at its head, the information lines and the result. Blank lines
  // are dropped, and what follows the result is left out, such as the RING that comes in after the
  // OK. Bytes that make no sense are kept as a line, so that a wrong speed can be told from
  // silence. In "AT\r0\r" the 0 is the result OK when the time is over, but an information line
  // before that, as more might follow.
  const std::vector<Case> cases{
      {"AT", "AT\r\r\nOK\r\n", true, {}, "OK", true},
      {"AT", "\r\nOK\r\n", true, {}, "OK", false},
      {"at", "AT\r\r\nOK\r\n", true, {}, "OK", true},  // the echo, whatever the case
      {"ATI", "ATI\r\r\nRINGSIFT-MODEM\r\n\r\nOK\r\n", true, {"RINGSIFT-MODEM"}, "OK", true},
      {"ATI", "\r\nModel 5\r\nRev 2\r\n\r\nOK\r\n", true, {"Model 5", "Rev 2"}, "OK", false},
      {"ATX9", "ATX9\r\r\nERROR\r\n", true, {}, "ERROR", true},
      {"AT+VCID?", "\r\n1\r\n\r\nOK\r\n\r\nRING\r\n", true, {"1"}, "OK", false},
      {"AT", "", true, {}, "", false},
      {"AT", "AT\r", true, {}, "", true},                         // a line that only echoes
      {"AT", "\x7f\x13\x02", true, {"\x7f\x13\x02"}, "", false},  // another speed
      // Numbers (V0): a result only as the last line, once the time is over.
      {"AT", "AT\r0\r", true, {}, "OK", true},
      {"AT", "AT\r0\r", false, {"0"}, "", true},
      {"ATX9", "4\r", true, {}, "ERROR", false},
      {"ATD", "\r\nCONNECT 2400\r\n", true, {}, "CONNECT 2400", false},
  };
  for (const Case& c : cases) {
    const ModemReply reply = readReply(c.command, c.received, c.complete);
    // Copied into a vector so that it can be compared with the expected lines.
    EXPECT_EQ(std::vector<std::string>(reply.information().begin(), reply.information().end()),
              c.lines)
        << c.command << " " << c.received;
    EXPECT_EQ(reply.result, c.result) << c.command << " " << c.received;
    EXPECT_EQ(reply.echoed, c.echoed) << c.command << " " << c.received;
    // Empty means that no byte came at all: "AT\r" has neither lines nor a result, yet is not
    // empty.
    EXPECT_EQ(reply.empty, c.received.empty());
  }
  // A result in words ends the wait at once; a reply broken off within a line does not.
  EXPECT_TRUE(replyEnded("AT", "AT\r\r\nOK\r\n"));
  EXPECT_FALSE(replyEnded("ATI", "ATI\r\r\nRINGSIFT-"));
  EXPECT_FALSE(replyEnded("AT", "AT\r0\r"));  // numbers: wait for the time to be over
}

TEST(CheckReplies, EachSaysWhatItMeans) {
  struct Case {
    CheckStep step;
    const char* command;
    std::string received;
    std::string meaning;  // a part of it
  };
  // The same reply means different things at different steps: ERROR is a refusal of AT itself, a
  // missing identity, a refused init string or an unknown AT+VCID. Caller ID is read from a bare
  // "1" as well as from "+VCID: 0". The identity comes from the modem, so its escape character has
  // to be shown as \x1B and not reach the terminal.
  const std::vector<Case> cases{
      {CheckStep::Attention, "AT", "AT\r\r\nOK\r\n", "the modem answers"},
      {CheckStep::Attention, "AT", "", "nothing came within 2 s"},
      {CheckStep::Attention, "AT", "AT\r", "only the command came back"},
      {CheckStep::Attention, "AT", "\xfe\x80\x13", "is the speed (B:)"},
      {CheckStep::Attention, "AT", "\r\nERROR\r\n", "refuses even AT"},
      {CheckStep::Identity, "ATI", "\r\nspandsp\r\n\r\nOK\r\n", "it calls itself \"spandsp\""},
      {CheckStep::Identity, "ATI", "\r\nERROR\r\n", "it gives no identity"},
      {CheckStep::Identity, "ATI", "\r\n\x1b[2J\r\n\r\nOK\r\n", "\"\\x1B[2J\""},  // escaped
      {CheckStep::Init, "ATS0=0", "\r\nOK\r\n", "accepted the init string"},
      {CheckStep::Init, "ATX9", "ATX9\r\r\nERROR\r\n", "refused the init string"},
      {CheckStep::Init, "ATZ", "", "may not have been taken"},
      {CheckStep::CallerId, "AT+VCID?", "\r\n1\r\n\r\nOK\r\n", "caller ID is on"},
      {CheckStep::CallerId, "AT+VCID?", "\r\n+VCID: 0\r\n\r\nOK\r\n", "caller ID is off"},
      {CheckStep::CallerId, "AT+VCID?", "\r\n2\r\n\r\nOK\r\n", "unformatted"},
      {CheckStep::CallerId, "AT+VCID?", "\r\nERROR\r\n", "does not know AT+VCID"},
      {CheckStep::CallerId, "AT+VCID?", "", "caller ID unknown"},
  };
  for (const Case& c : cases) {
    // Replies are read as complete, as if the time were over. The text is copied into a string
    // because the view would outlast the temporary it looks into.
    const std::string meaning(meaningOf(c.step, readReply(c.command, c.received, true)).view());
    EXPECT_NE(meaning.find(c.meaning), std::string::npos) << meaning;
  }
  EXPECT_TRUE(acceptedBy(readReply("AT", "\r\nOK\r\n", true)));
  // Neither a refusal nor silence counts as accepted.
  EXPECT_FALSE(acceptedBy(readReply("AT", "\r\nERROR\r\n", true)));
  EXPECT_FALSE(acceptedBy(readReply("AT", "", true)));
}

}  // namespace
}  // namespace ringsift::platform::posix
