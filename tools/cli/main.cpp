// tavrix-cli: a command-line client for the traffic-control server.

#include "Client.h"
#include "CommandCatalog.h"
#include "CommandLine.h"
#include "Printer.h"
#include "Protocols.h"
#include "Record.h"

#include <TavrixLink/Diagnostics.h>

#include <QCoreApplication>

using namespace TavrixCli;

namespace {

// Prints the Tavrix command dictionary, as text or JSON per the options, without contacting the
// server, and returns the exit code.
int describe(const ClientOptions &options)
{
    const Printer printer(options.json);
    if (options.protocol != Protocols::Tavrix) {
        printer.printFailure(QStringLiteral("only the Tavrix protocol's dictionary is available to describe"));
        return ExitUsage;
    }
    QList<uint> codes;
    // "all", in any letter case, lists every code with its one-line summary; any other value must
    // resolve to a single command, whose full description lines are joined into one text.
    const bool all = options.describe.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0;
    if (all) {
        codes = CommandCatalog::codes();
    } else {
        uint code = 0;
        if (!CommandCatalog::resolve(options.describe, &code)) {
            printer.printFailure(QStringLiteral("unknown command %1 (see --describe all)").arg(options.describe));
            return ExitUsage;
        }
        codes << code;
    }
    for (uint code : codes) {
        const QString text
            = all ? CommandCatalog::summary(code) : CommandCatalog::describe(code).join(QLatin1Char('\n'));
        // Each record carries the text and exactly one JSON object, so --json prints one line per
        // command.
        printer.print(Record { text, { CommandCatalog::describeJson(code) } });
    }
    return ExitSuccess;
}

int runClient(const QCoreApplication &app, const ClientOptions &options)
{
    Tavrix::setDiagnosticsEnabled(options.verbose);
    Client client(options);
    // The connection is queued, so a finished() emitted during start(), before exec() runs the
    // loop, still reaches exit() once the loop is running; its argument becomes exec()'s return
    // value and the process exit code.
    QObject::connect(&client, &Client::finished, &app, &QCoreApplication::exit, Qt::QueuedConnection);
    client.start();
    return app.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavrix-cli"));
    CommandLine commandLine;
    // Only RunClient goes on to the event loop; help, usage errors and --describe return before
    // any connection is made.
    switch (commandLine.parse(app.arguments())) {
    case CommandLine::ShowHelp:
        std::fputs(commandLine.helpText().toLocal8Bit().constData(), stdout);
        return ExitSuccess;
    case CommandLine::UsageError:
        Printer(false).printFailure(commandLine.error());
        return ExitUsage;
    case CommandLine::DescribeCommands:
        return describe(commandLine.options());
    case CommandLine::RunClient:
        break;
    }
    return runClient(app, commandLine.options());
}
