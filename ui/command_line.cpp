/*
 * Turns the program's arguments into a CommandLine: either start options for the window and the
 * indicator reader, or text to print with an exit status. One QCommandLineParser knows the
 * program's own options and the toolkit's as well, so the toolkit's pass without complaint and are
 * left for the application object to take. Once parsing succeeds, help and version come before
 * every other option. The indicator options are then checked in turn, and the first bad one gives
 * a usage error. The assembled reader settings finally go through instrument::CheckSettings, whose
 * error also becomes a usage message.
 */
#include "ui/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <algorithm>
#include <climits>

#include "core/calculations.h"
#include "instrument/instrument_error.h"

namespace sagitor {

namespace {

// The toolkit's own options, which its application object takes out of the command line
// after this parser has seen it. Written with one dash; two work as well.
const char* const kToolkitOptionsWithValue[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "display", "geometry",
    "style",       "stylesheet",         "qmljsdebugger", "name",
};
// Options without a value, known here only so that the parser accepts them.
const char* const kToolkitFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

const char kHelp[] =
    "Usage: sagitor [OPTION]...\n"
    "The radius of a curved surface from a three-probe radius gauge reading, or from three\n"
    "points on a curve.\n"
    "\n"
    "A digital indicator on a serial device can type its readings into the gauge\n"
    "displacement box: pick the device from that box's context menu (\"Read from\n"
    "indicator\u2026\"), or name it here. The other options say how to talk to the\n"
    "indicator, whichever way it is picked.\n"
    "\n"
    "  --indicator DEVICE        read from DEVICE from the start, such as\n"
    "                            /dev/serial/by-id/usb-... or /dev/ttyUSB0\n"
    "  --baud N                  baud rate (default 9600)\n"
    "  --framing 8N1|7E1|7O1|8N2 data bits, parity and stop bits (default 8N1)\n"
    "  --decimal-point .|,       the indicator's decimal point (default .)\n"
    "  --request TEXT            send TEXT to an indicator that answers on request\n"
    "                            (escapes \\r \\n \\t \\\\ \\xHH); without it, listen\n"
    "  --interval MS             milliseconds between requests (default 100)\n"
    "  -h, --help                show this help and exit\n"
    "  --version                 show the version and exit\n"
    "\n"
    "Without options the window starts as it always does. Reading a serial device needs\n"
    "membership of its group, usually \"dialout\". See sagitor(1).\n";

// Every usage error goes to standard error with status kUsageError and no start options, so the
// program ends without opening a window.
CommandLine Usage(const QString& message) {
  CommandLine result;
  result.status = kUsageError;
  result.error =
      QStringLiteral("sagitor: %1\nRun with --help for more information.\n").arg(message);
  return result;
}

// A whole number written with digits only, within [low, high].
std::optional<long long> WholeNumber(const QString& text, long long low, long long high) {
  // Eighteen digits at most keep toLongLong within long long: 999999999999999999 is below
  // LLONG_MAX, so any text that passes the digit check converts exactly. Signs and spaces are
  // refused, so "-5" and " 9600" both fail.
  if (text.isEmpty() || text.size() > 18) return std::nullopt;
  for (const QChar c : text)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  const long long value = text.toLongLong();
  if (value < low || value > high) return std::nullopt;
  return value;
}

QString Quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  // "-platform offscreen" as the toolkit writes it; the program's own options take one
  // dash as well.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
  const QCommandLineOption version(QStringLiteral("version"));
  const QCommandLineOption indicator(QStringLiteral("indicator"), QString(),
                                     QStringLiteral("DEVICE"));
  const QCommandLineOption baud(QStringLiteral("baud"), QString(), QStringLiteral("N"));
  const QCommandLineOption framing(QStringLiteral("framing"), QString(), QStringLiteral("FRAMING"));
  const QCommandLineOption decimalPoint(QStringLiteral("decimal-point"), QString(),
                                        QStringLiteral("C"));
  const QCommandLineOption request(QStringLiteral("request"), QString(), QStringLiteral("TEXT"));
  const QCommandLineOption interval(QStringLiteral("interval"), QString(), QStringLiteral("MS"));
  parser.addOptions({help, version, indicator, baud, framing, decimalPoint, request, interval});
  for (const char* name : kToolkitOptionsWithValue)
    parser.addOption(QCommandLineOption(QLatin1String(name), QString(), QStringLiteral("VALUE")));
  for (const char* name : kToolkitFlags) parser.addOption(QCommandLineOption(QLatin1String(name)));

  // When the parser reports an unknown option, the argument that caused it is looked up again so
  // that the message quotes it with its dashes. Any other failure, such as an option missing its
  // value, uses the parser's own text.
  if (!parser.parse(arguments)) {
    // The parser names an unknown option without its dashes: show it as typed.
    if (const QStringList unknown = parser.unknownOptionNames(); !unknown.isEmpty())
      for (const QString& a : arguments.mid(1)) {
        // Cutting at '=' drops an attached value: "--bod=9600" becomes "--bod", and without its
        // two dashes it compares as "bod".
        const QString typed = a.section(QLatin1Char('='), 0, 0);
        if (typed.startsWith(QLatin1Char('-')) &&
            QStringView(typed).mid(typed.startsWith(QLatin1String("--")) ? 2 : 1) == unknown[0])
          return Usage(QStringLiteral("Unknown option %1.").arg(Quoted(typed)));
      }
    return Usage(parser.errorText());
  }
  // Every positional argument is refused, but only the first is named.
  if (!parser.positionalArguments().isEmpty())
    return Usage(QStringLiteral("Unexpected argument %1.")
                     .arg(Quoted(parser.positionalArguments().constFirst())));
  // Help is checked before version, so given both, only the help is printed. Both come after the
  // parse and positional checks, so a bad option wins over --help. The status stays 0.
  if (parser.isSet(help)) {
    CommandLine result;
    result.output = QString::fromUtf8(kHelp);
    return result;
  }
  if (parser.isSet(version)) {
    CommandLine result;
    result.output = QStringLiteral("sagitor " SAGITOR_VERSION "\n");
    return result;
  }

  StartOptions start;
  if (parser.isSet(indicator)) {
    const QString device = parser.value(indicator);
    if (device.isEmpty()) return Usage(QStringLiteral("--indicator: the device name is empty."));
    // The device name is kept in the local 8-bit encoding, the form the system uses for file
    // names.
    start.indicator = device.toLocal8Bit().toStdString();
  }
  if (parser.isSet(baud)) {
    const QString text = parser.value(baud);
    // The upper bound of UINT_MAX keeps the later cast to unsigned exact. The value must also
    // appear in the standard list, and the message lists every allowed rate.
    const auto value = WholeNumber(text, 0, UINT_MAX);
    const auto rates = instrument::StandardBaudRates();
    if (!value || std::find(rates.begin(), rates.end(), *value) == rates.end()) {
      QStringList names;
      for (unsigned rate : rates) names << QString::number(rate);
      return Usage(QStringLiteral("--baud: %1 is not one of the baud rates %2.")
                       .arg(Quoted(text), names.join(QStringLiteral(", "))));
    }
    start.reader.baud = static_cast<unsigned>(*value);
  }
  if (parser.isSet(framing)) {
    const QString text = parser.value(framing);
    const auto parsed = instrument::ParseFraming(text.toStdString());
    if (!parsed)
      return Usage(
          QStringLiteral("--framing: %1 is not one of 8N1, 7E1, 7O1, 8N2.").arg(Quoted(text)));
    start.reader.framing = *parsed;
  }
  if (parser.isSet(decimalPoint)) {
    const QString text = parser.value(decimalPoint);
    if (text != QLatin1String(".") && text != QLatin1String(","))
      return Usage(QStringLiteral("--decimal-point: %1 is not \".\" or \",\".").arg(Quoted(text)));
    // Only "." or "," get this far, so the first character is the whole text.
    start.reader.decimalPoint = text.at(0).toLatin1();
  }
  // ParseRequestText and CheckSettings report problems by throwing EInstrumentError; the catch
  // turns its message into a usage error.
  try {
    if (parser.isSet(request)) {
      start.reader.request = instrument::ParseRequestText(parser.value(request).toStdString());
      // A request text that parses to nothing is refused here rather than passed on.
      if (start.reader.request.empty())
        return Usage(QStringLiteral("--request: the request text is empty."));
    }
    if (parser.isSet(interval)) {
      // --interval without --request is refused even when its value is valid, because this check
      // comes before the value is read.
      if (!parser.isSet(request))
        return Usage(QStringLiteral("--interval: requests are sent only with --request."));
      const QString text = parser.value(interval);
      // Values from 1 to INT_MAX milliseconds pass. "0" and "250ms" are both rejected.
      const auto value = WholeNumber(text, 1, INT_MAX);
      if (!value)
        return Usage(QStringLiteral("--interval: %1 is not a whole number of milliseconds from "
                                    "1 to %2.")
                         .arg(Quoted(text))
                         .arg(INT_MAX));
      start.reader.interval = std::chrono::milliseconds(*value);
    }
    // This runs even when no indicator option was given, so the settings are checked with their
    // final values, defaults included.
    instrument::CheckSettings(start.reader);
  } catch (const instrument::EInstrumentError& e) {
    return Usage(QString::fromStdString(ErrorSentence(e.Message())));
  }
  // With start set, output and error stay empty and the status stays 0, so the window starts.
  CommandLine result;
  result.start = std::move(start);
  return result;
}

}  // namespace sagitor
