/*
 * Turns the tool's arguments into ClientOptions with QCommandLineParser, or into another outcome:
 * help, a dictionary description, or a usage error whose message is kept in m_error. parse handles
 * --help, --protocol and --describe first, then runs the readers in a fixed order, each filling
 * part of m_options and stopping at the first invalid value. Commands of the controller protocol
 * are checked against the CommandCatalog dictionary, with parameters read by ParameterText, before
 * anything connects; other protocols take a numeric code.
 */
#include "CommandLine.h"

#include "CommandCatalog.h"
#include "ParameterText.h"
#include "Password.h"
#include "Protocols.h"

namespace TavrixCli {

namespace {

const char DefaultHost[] = "127.0.0.1";
const char DefaultPort[] = "9998";
const char DefaultTimeout[] = "10";
// QTimer counts milliseconds in an int: about 24 days.
constexpr double MaxSeconds = 2000000;

const char Description[] = R"(
A command-line client for the traffic-control server.

Connects to the server, logs in when the server asks for it, sends one
command to one device and prints the reply; optionally prints the devices
and allowed commands the server reports, and the events that follow.

The command is a keyword in any case (GET_STAT) or a code (0x1100). Commands
of the controller protocol are checked against its dictionary before
connecting; other protocols take codes only. The parameters are joined into
one text and read as numbers (3, -5, 0x1A), [hex bytes] ([0A1B]) and
"strings" (sent as CP1251 text ending in a zero byte). A JsonRpc command
sends its parameter text as it stands.
Options come before the command: everything after it is a parameter.

A command leaves the controller's event mask as it is; watching sets it to
report every event, on the watched device or, without -d, on every
controller of the Tavrix protocol.)";

const char Epilogue[] = R"(
Output:
  A reply is one line: the keyword, the status and the reply parameters as
  name:value pairs. An event is its time stamp, the device id and the event
  with its parameters. With --json every line is a JSON object with the
  fields type ("reply", "error", "event", "device", "allowed", "state"),
  device, code, keyword, status, statusText, time and params.

Exit status:
  0   the reply's status is success (0 or 0x1200)
  1   the server answered with an error or a failure status
  2   connection, login or time-out failure (one line on standard error)
  64  usage error; nothing was sent

Environment:
  TAVRIX_PASSWORD  the login password when --password-file is not given

Examples:
  tavrix-cli -d 7 GET_STAT
  tavrix-cli -H server -u operator --password-file ~/.tavrix -d 7 SET_PHASE 3
  tavrix-cli -d 7 --watch 60
  tavrix-cli --devices --allowed --json
  tavrix-cli --describe SET_PROG
)";

} // namespace

CommandLine::CommandLine()
    : m_host({ QStringLiteral("H"), QStringLiteral("host") }, QStringLiteral("Server host (default 127.0.0.1)."),
        QStringLiteral("HOST"), QLatin1String(DefaultHost))
    , m_port({ QStringLiteral("p"), QStringLiteral("port") }, QStringLiteral("Server port (default 9998)."),
          QStringLiteral("PORT"), QLatin1String(DefaultPort))
    , m_user({ QStringLiteral("u"), QStringLiteral("user") },
          QStringLiteral("User name, used when the server asks for a login."), QStringLiteral("NAME"))
    , m_passwordFile(QStringLiteral("password-file"),
          QStringLiteral("Password from the first line of FILE; without it the environment variable "
                         "TAVRIX_PASSWORD, else a prompt without echo when standard input is a "
                         "terminal."),
          QStringLiteral("FILE"))
    , m_device({ QStringLiteral("d"), QStringLiteral("device") }, QStringLiteral("Remote id of the controller."),
          QStringLiteral("ID"))
    , m_protocol(QStringLiteral("protocol"),
          QStringLiteral("Protocol of the command (default Tavrix): Tavrix, Norvik, MetaRpc, Kelm, "
                         "JsonRpc or an identifier."),
          QStringLiteral("NAME|ID"), QStringLiteral("Tavrix"))
    , m_timeout({ QStringLiteral("t"), QStringLiteral("timeout") },
          QStringLiteral("Give up after this long (default 10)."), QStringLiteral("SECONDS"),
          QLatin1String(DefaultTimeout))
    , m_watch({ QStringLiteral("w"), QStringLiteral("watch") },
          QStringLiteral("After the command (or alone), print events for this long; 0 means until "
                         "interrupted."),
          QStringLiteral("SECONDS"))
    , m_devices(QStringLiteral("devices"), QStringLiteral("Print the devices the server reports, per protocol."))
    , m_allowed(QStringLiteral("allowed"), QStringLiteral("Print the commands the server allows, per protocol."))
    , m_describe(QStringLiteral("describe"),
          QStringLiteral("Print a command's dictionary entry (keyword, code, description, parameter names, "
                         "types and minimum, reply parameters) without connecting; --describe all lists "
                         "every command of the protocol."),
          QStringLiteral("KEYWORD"))
    , m_json(QStringLiteral("json"), QStringLiteral("One JSON object per line instead of text."))
    , m_verbose({ QStringLiteral("v"), QStringLiteral("verbose") },
          QStringLiteral("Print state changes and the library's diagnostics."))
{
    m_parser.setApplicationDescription(QLatin1String(Description).trimmed());
    // The first positional word ends option parsing, so in "KEYWORD -5" the -5 stays a parameter
    // instead of being read as an option.
    m_parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    m_parser.addHelpOption();
    m_parser.addOptions({ m_host, m_port, m_user, m_passwordFile, m_device, m_protocol, m_timeout, m_watch, m_devices,
        m_allowed, m_describe, m_json, m_verbose });
    // The two syntax strings join into "[KEYWORD [PARAMETERS...]]" in the usage line.
    m_parser.addPositionalArgument(
        QStringLiteral("KEYWORD"), QStringLiteral("The command: a keyword or a code."), QStringLiteral("[KEYWORD"));
    m_parser.addPositionalArgument(
        QStringLiteral("PARAMETERS"), QStringLiteral("The command's parameters."), QStringLiteral("[PARAMETERS...]]"));
}

CommandLine::Outcome CommandLine::parse(const QStringList &arguments)
{
    // parse, unlike process, does not end the program on an error and hands back its text.
    if (!m_parser.parse(arguments)) {
        usageError(m_parser.errorText() + QStringLiteral(" (see --help)"));
        return UsageError;
    }
    if (m_parser.isSet(QStringLiteral("help")))
        return ShowHelp;
    m_options.json = m_parser.isSet(m_json);
    m_options.verbose = m_parser.isSet(m_verbose);
    // Checked before --describe, so an unknown protocol is a usage error on every path.
    if (!Protocols::fromText(m_parser.value(m_protocol), &m_options.protocol)) {
        usageError(QStringLiteral("unknown protocol %1").arg(m_parser.value(m_protocol)));
        return UsageError;
    }
    if (m_parser.isSet(m_describe)) {
        m_options.describe = m_parser.value(m_describe);
        // Only positional arguments and the action options are refused; connection and login
        // options pass and go unused.
        if (!m_parser.positionalArguments().isEmpty() || m_parser.isSet(m_watch) || m_parser.isSet(m_devices)
            || m_parser.isSet(m_allowed)) {
            usageError(QStringLiteral("--describe works alone: it does not connect"));
            return UsageError;
        }
        return DescribeCommands;
    }
    // The order matters: readActionOptions needs hasDevice from readConnectionOptions, readCommand
    // needs hasCommand from readActionOptions, and the password file is read only once everything
    // else is valid; && stops at the first failure, whose message stays in m_error.
    const bool ok = readConnectionOptions() && readActionOptions() && readCommand() && readLoginOptions();
    return ok ? RunClient : UsageError;
}

QString CommandLine::helpText() const
{
    return m_parser.helpText() + QLatin1String(Epilogue);
}

bool CommandLine::readConnectionOptions()
{
    m_options.host = m_parser.value(m_host);
    bool ok = false;
    m_options.port = m_parser.value(m_port).toUShort(&ok);
    // toUShort rejects text such as "x" and values above 65535; 0 is refused explicitly.
    if (!ok || m_options.port == 0)
        return usageError(QStringLiteral("invalid port %1").arg(m_parser.value(m_port)));
    if (m_parser.isSet(m_device)) {
        m_options.hasDevice = true;
        // Base 0: "-d 0x1A" and "-d 26" name the same device.
        m_options.device = m_parser.value(m_device).toUInt(&ok, 0);
        if (!ok)
            return usageError(QStringLiteral("invalid device id %1").arg(m_parser.value(m_device)));
    }
    // A minimum of 0.001 s keeps the time-out at one millisecond or more, so 0 is refused.
    return readSeconds(m_timeout, 0.001, &m_options.timeoutMsec);
}

bool CommandLine::readLoginOptions()
{
    m_options.userName = m_parser.value(m_user);
    if (m_parser.isSet(m_passwordFile)) {
        // Password::readFile is handed m_error for its message; a false result makes parse return
        // UsageError.
        m_options.hasPassword = Password::readFile(m_parser.value(m_passwordFile), &m_options.password, &m_error);
        return m_options.hasPassword;
    }
    // A missing TAVRIX_PASSWORD is not an error here: the Client asks on the terminal if the
    // server wants a login.
    m_options.hasPassword = Password::fromEnvironment(&m_options.password);
    return true;
}

bool CommandLine::readActionOptions()
{
    m_options.listDevices = m_parser.isSet(m_devices);
    m_options.listAllowed = m_parser.isSet(m_allowed);
    m_options.watch = m_parser.isSet(m_watch);
    // --watch 0 is accepted and means until interrupted.
    if (m_options.watch && !readSeconds(m_watch, 0, &m_options.watchMsec))
        return false;
    m_options.hasCommand = !m_parser.positionalArguments().isEmpty();
    // Any one of the four actions is enough; --devices alone connects, prints and exits.
    if (!m_options.hasCommand && !m_options.watch && !m_options.listDevices && !m_options.listAllowed)
        return usageError(
            QStringLiteral("nothing to do: give a command, --watch, --devices or --allowed (see --help)"));
    if (m_options.hasCommand && !m_options.hasDevice)
        return usageError(QStringLiteral("a command needs the device it goes to: -d ID"));
    return true;
}

bool CommandLine::readCommand()
{
    if (!m_options.hasCommand)
        return true;
    QStringList words = m_parser.positionalArguments();
    // The command is the first positional word and the rest are joined by single spaces:
    // "SET_PHASE 3 4" gives the parameter text "3 4".
    const QString command = words.takeFirst();
    return readCommandOfProtocol(command, words.join(QLatin1Char(' ')));
}

bool CommandLine::readCommandOfProtocol(const QString &text, const QString &parameters)
{
    CommandOrder &order = m_options.command;
    order.protocol = m_options.protocol;
    if (order.protocol != Protocols::Tavrix) {
        // The host sees only the controller protocol's dictionary.
        bool isCode = false;
        // Base 0 as for device ids; the text as typed becomes the keyword shown in the output.
        order.code = text.toUInt(&isCode, 0);
        if (!isCode)
            return usageError(QStringLiteral("commands of the protocol %1 are given by code, not %2")
                                  .arg(Protocols::name(order.protocol), text));
        order.keyword = text;
        // JsonRpc receives the joined text as UTF-8 bytes, unparsed; other protocols get the
        // parsed value list.
        order.parameters = order.protocol == Protocols::JsonRpc ? QVariant(parameters.toUtf8())
                                                              : QVariant(ParameterText::read(parameters));
        return true;
    }
    if (!CommandCatalog::resolve(text, &order.code))
        return usageError(QStringLiteral("unknown command %1 (see --describe all)").arg(text));
    order.keyword = CommandCatalog::keyword(order.code);
    const QVariantList values = ParameterText::read(parameters);
    const int required = CommandCatalog::requiredParameters(order.code);
    // Only the minimum is checked and extra values are passed on. Example: a command needing 2
    // given only "7" fails with "... needs 2 parameter(s), got 1 ...".
    if (values.size() < required)
        return usageError(QStringLiteral("%1 needs %2 parameter(s), got %3 (see --describe %1)")
                              .arg(order.keyword)
                              .arg(required)
                              .arg(values.size()));
    order.parameters = values;
    return true;
}

bool CommandLine::usageError(const QString &message)
{
    // Always returns false, so callers can return its result directly.
    m_error = message;
    return false;
}

bool CommandLine::readSeconds(const QCommandLineOption &option, double minimum, int *msec)
{
    bool ok = false;
    const double seconds = m_parser.value(option).toDouble(&ok);
    // The upper bound, 2000000 s, is 2e9 ms, below the int maximum of 2147483647; the error names
    // the option by its last name, so {"t","timeout"} gives --timeout. Accepted values are rounded
    // to whole milliseconds: 1.5 gives 1500, and a --watch of 0.0004 gives 0, meaning until
    // interrupted.
    if (!ok || seconds < minimum || seconds > MaxSeconds)
        return usageError(QStringLiteral("invalid number of seconds for --%1: %2")
                              .arg(option.names().constLast(), m_parser.value(option)));
    *msec = qRound(seconds * 1000);
    return true;
}

} // namespace TavrixCli
