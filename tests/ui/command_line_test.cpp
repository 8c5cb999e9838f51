// The program's command line: the indicator to read from and how to talk to it, help
// and version, and usage errors that end the program with status 2 before any window.
#include "ui/command_line.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <chrono>
#include <optional>
#include <string>

namespace sagitor {
namespace {

using instrument::Framing;

// Prepends a program name, so each case lists only the options and the parser still sees them in
// the place of a real argument list.
CommandLine Parse(QStringList args) {
  args.prepend(QStringLiteral("sagitor"));
  return ParseCommandLine(args);
}

// Each case gives arguments and the reader settings they must produce; the first, with none, fixes
// the defaults the others differ from: 9600 baud, 8N1, a decimal point, no request and 100 ms.
TEST(CommandLine, GoodOptionsGiveTheStartAndTheReaderSettings) {
  struct Case {
    const char* name;
    QStringList args;
    std::optional<std::string> indicator;
    unsigned baud;
    Framing framing;
    char decimalPoint;
    std::string request;
    int intervalMs;
  };
  // The request is written with backslash escapes that the parser turns into bytes: "?\\r\\n"
  // becomes the three bytes '?', CR, LF, and "\\x05" becomes the single byte 5. The last case
  // shows that toolkit options such as -platform, -style=Fusion and -reverse raise no usage error.
  const Case cases[] = {
      {"none: the window as always", {}, std::nullopt, 9600, Framing::EightNoneOne, '.', "", 100},
      {"every option",
       {"--indicator", "/dev/ttyUSB0", "--baud", "4800", "--framing", "7e1", "--decimal-point", ",",
        "--request", "?\\r\\n", "--interval", "250"},
       "/dev/ttyUSB0",
       4800,
       Framing::SevenEvenOne,
       ',',
       "?\r\n",
       250},
      {"values after =",
       {"--indicator=/dev/serial/by-id/usb-X-if00", "--baud=19200", "--framing=8N2"},
       "/dev/serial/by-id/usb-X-if00",
       19200,
       Framing::EightNoneTwo,
       '.',
       "",
       100},
      {"settings without a device serve the menu",
       {"--framing", "7O1", "--request", "\\x05"},
       std::nullopt,
       9600,
       Framing::SevenOddOne,
       '.',
       "\x05",
       100},
      {"the toolkit's own options pass",
       {"-platform", "offscreen", "-style=Fusion", "-reverse", "--indicator", "/dev/ttyACM0"},
       "/dev/ttyACM0",
       9600,
       Framing::EightNoneOne,
       '.',
       "",
       100},
  };
  // ASSERT ends the test at the first case that does not parse, printing the parser's own error
  // text, since the checks below dereference start.
  for (const Case& c : cases) {
    const CommandLine line = Parse(c.args);
    ASSERT_TRUE(line.start) << c.name << ": " << line.error.toStdString();
    EXPECT_EQ(line.start->indicator, c.indicator) << c.name;
    const instrument::ReaderSettings& s = line.start->reader;
    EXPECT_EQ(s.baud, c.baud) << c.name;
    EXPECT_EQ(s.framing, c.framing) << c.name;
    EXPECT_EQ(s.decimalPoint, c.decimalPoint) << c.name;
    EXPECT_EQ(s.request, c.request) << c.name;
    EXPECT_EQ(s.interval, std::chrono::milliseconds(c.intervalMs)) << c.name;
    // A successful parse writes nothing: both the error and the output text stay empty.
    EXPECT_TRUE(line.error.isEmpty() && line.output.isEmpty()) << c.name;
  }
}

// Each message is only the start of the first error line after "sagitor: ", so long ones are cut
// short; the baud cases, for example, stop before the list of allowed rates.
TEST(CommandLine, BadOptionsAreUsageErrorsThatSayWhatIsWrong) {
  struct Case {
    const char* name;
    QStringList args;
    const char* message;  // the first line on standard error, after "sagitor: "
  };
  const Case cases[] = {
      {"unknown option", {"--speed", "9600"}, "Unknown option \"--speed\"."},
      {"an argument", {"/dev/ttyUSB0"}, "Unexpected argument \"/dev/ttyUSB0\"."},
      {"no device", {"--indicator"}, "Missing value after '--indicator'."},
      {"empty device", {"--indicator", ""}, "--indicator: the device name is empty."},
      {"baud rate not standard", {"--baud", "1000"}, "--baud: \"1000\" is not one of the baud"},
      {"baud rate not a number", {"--baud", "9600x"}, "--baud: \"9600x\" is not one of the baud"},
      {"baud rate beyond range", {"--baud", "99999999999"}, "--baud: \"99999999999\" is not one"},
      {"framing", {"--framing", "8E1"}, "--framing: \"8E1\" is not one of 8N1, 7E1, 7O1, 8N2."},
      {"decimal point", {"--decimal-point", ";"}, "--decimal-point: \";\" is not \".\" or \",\"."},
      {"request escape", {"--request", "\\q"}, "The request has an unknown escape \\q"},
      {"empty request", {"--request", ""}, "--request: the request text is empty."},
      {"interval without request",
       {"--interval", "100"},
       "--interval: requests are sent only with --request."},
      {"interval of zero",
       {"--request", "?", "--interval", "0"},
       "--interval: \"0\" is not a whole number of milliseconds from 1 to 2147483647."},
      {"interval negative", {"--request", "?", "--interval", "-5"}, "--interval: \"-5\" is not"},
      {"value given to a flag", {"--help=yes"}, "Unexpected value after '--help'."},
  };
  // Every usage error leaves no start and has status kUsageError. It writes nothing to standard
  // output, and its error text ends with the pointer to --help.
  for (const Case& c : cases) {
    const CommandLine line = Parse(c.args);
    EXPECT_FALSE(line.start) << c.name;
    EXPECT_EQ(line.status, kUsageError) << c.name;
    EXPECT_TRUE(line.output.isEmpty()) << c.name;
    EXPECT_TRUE(line.error.startsWith(QStringLiteral("sagitor: ") + QString::fromUtf8(c.message)))
        << c.name << ": " << line.error.toStdString();
    EXPECT_TRUE(line.error.endsWith("Run with --help for more information.\n")) << c.name;
  }
}

// The real program, with no display at all: help, version and usage errors need none.
TEST(CommandLine, TheProgramAnswersWithoutADisplay) {
  struct Case {
    const char* name;
    QStringList args;
    int status;
    const char* out;  // standard output begins with it ("": is empty)
    const char* err;  // standard error begins with it ("": is empty)
  };
  // An empty expectation means the stream must be empty, and any other text must begin it. So help
  // passes only if it writes nothing at all to standard error.
  const auto Begins = [](const QString& text, const char* start) {
    return *start == 0 ? text.isEmpty() : text.startsWith(QString::fromUtf8(start));
  };
  const Case cases[] = {
      {"help", {"--help"}, 0, "Usage: sagitor [OPTION]...\n", ""},
      {"short help", {"-h"}, 0, "Usage: sagitor [OPTION]...\n", ""},
      {"version", {"--version"}, 0, "sagitor " SAGITOR_VERSION "\n", ""},
      {"usage error", {"--baud", "12"}, 2, "", "sagitor: --baud: \"12\" is not one"},
  };
  // The child gets the test's environment without DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM, so
  // it has no display to open. Each case must still end normally with its status.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
  for (const Case& c : cases) {
    QProcess program;
    program.setProcessEnvironment(env);
    // Starts the program named by SAGITOR_PROGRAM with only the case's arguments; the version case
    // expects the name, SAGITOR_VERSION and a newline.
    program.start(QStringLiteral(SAGITOR_PROGRAM), c.args);
    // Allows 30 s for the child to finish, and ASSERT stops the test if it hangs. The exit-status
    // check then tells a crash apart from a status of 2.
    ASSERT_TRUE(program.waitForFinished(30000)) << c.name;
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << c.name;
    EXPECT_EQ(program.exitCode(), c.status) << c.name;
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    const QString err = QString::fromUtf8(program.readAllStandardError());
    EXPECT_TRUE(Begins(out, c.out)) << c.name << ": " << out.toStdString();
    EXPECT_TRUE(Begins(err, c.err)) << c.name << ": " << err.toStdString();
  }
}

}  // namespace
}  // namespace sagitor
