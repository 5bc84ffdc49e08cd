#ifndef TAVRIXCLI_PRINTER_H
#define TAVRIXCLI_PRINTER_H

#include <QString>

#include <cstdio>

namespace TavrixCli {

struct Record;

// Writes records as text or as JSON lines, in UTF-8 whatever the locale, and
// flushes every line so that a watching script sees it at once.
class Printer
{
public:
    explicit Printer(bool json);

    // The data: standard output.
    void print(const Record &record) const;
    // State changes and such: standard error.
    void printProgress(const Record &record) const;
    // A failure: always one plain line on standard error.
    void printFailure(const QString &message) const;

private:
    void write(std::FILE *stream, const Record &record) const;
    static void writeLine(std::FILE *stream, const QString &line);

    const bool m_json;
};

} // namespace TavrixCli

#endif
