/*
 * Gets the login password from a file, the environment or the terminal. Each source is a separate
 * call that returns false when it has nothing to give, and the order of trying them is the
 * caller's.
 */
#include "Password.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <termios.h>
#include <unistd.h>

namespace TavrixCli {
namespace Password {

namespace {

const char EnvironmentVariable[] = "TAVRIX_PASSWORD";
// A password longer than this is no password but a wrong file.
constexpr qint64 MaxLineLength = 4096;

QString withoutLineEnd(QByteArray line)
{
    // Strips every trailing CR and LF, so "pw\r\n" becomes "pw".
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

// Turns the terminal's echo off for as long as it lives.
class EchoOff
{
public:
    EchoOff()
    {
        // When the terminal settings cannot be read, nothing is changed now or restored later.
        m_valid = tcgetattr(STDIN_FILENO, &m_saved) == 0;
        termios quiet = m_saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        if (m_valid)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    ~EchoOff()
    {
        if (m_valid)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
    }
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;

private:
    termios m_saved {};
    bool m_valid = false;
};

} // namespace

bool readFile(const QString &fileName, QString *password, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the password file %1: %2").arg(fileName, file.errorString());
        return false;
    }
    *password = withoutLineEnd(file.readLine(MaxLineLength));
    return true;
}

bool fromEnvironment(QString *password)
{
    if (!qEnvironmentVariableIsSet(EnvironmentVariable))
        return false;
    *password = qEnvironmentVariable(EnvironmentVariable);
    return true;
}

bool askOnTerminal(const QString &userName, QString *password)
{
    if (!isatty(STDIN_FILENO))
        return false;
    // The prompt goes to standard error so that it does not mix with standard output.
    std::fprintf(stderr, "Password for %s: ", userName.toLocal8Bit().constData());
    std::fflush(stderr);
    QByteArray line;
    {
        const EchoOff echoOff;
        char buffer[MaxLineLength];
        if (std::fgets(buffer, sizeof buffer, stdin))
            line = buffer;
        // The copy in the buffer is wiped once the line holds it.
        std::fill(std::begin(buffer), std::end(buffer), '\0');
    }
    // Echo was off, so the user's Enter left no line end on the terminal.
    std::fputc('\n', stderr);
    *password = withoutLineEnd(line);
    return true;
}

} // namespace Password
} // namespace TavrixCli
