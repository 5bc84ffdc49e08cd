/*
 * Formats Records for output. In text mode a record is its one text line; in JSON mode each of its
 * objects becomes one compact line, so a record with no objects prints nothing.
 */
#include "Printer.h"

#include "Record.h"

#include <QJsonDocument>

namespace TavrixCli {

Printer::Printer(bool json)
    : m_json(json)
{
}

void Printer::print(const Record &record) const
{
    write(stdout, record);
}

void Printer::printProgress(const Record &record) const
{
    write(stderr, record);
}

void Printer::printFailure(const QString &message) const
{
    writeLine(stderr, QStringLiteral("tavrix-cli: ") + message);
}

void Printer::write(std::FILE *stream, const Record &record) const
{
    if (!m_json) {
        writeLine(stream, record.text);
        return;
    }
    // A record may hold several objects, such as one per device, and each gets its own line.
    for (const QJsonObject &object : record.objects)
        writeLine(stream, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

void Printer::writeLine(std::FILE *stream, const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace TavrixCli
