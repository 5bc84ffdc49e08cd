/*
 * Parses typed command parameters into values the connection can send, turning strings into
 * zero-terminated CP1251 bytes.
 */
#include "ParameterText.h"

#include <TavrixLink/Utils.h>

#include <QTextCodec>

namespace TavrixCli {
namespace ParameterText {

namespace {

QVariant sendable(const QVariant &value)
{
    if (value.type() != QVariant::String)
        return value;
    static QTextCodec *const codec = QTextCodec::codecForName("CP1251");
    QByteArray bytes = codec->fromUnicode(value.toString());
    // The zero terminates the text, so "ab" goes out as three bytes.
    bytes.append('\0');
    return bytes;
}

} // namespace

QVariantList read(const QString &text)
{
    const QByteArray local = text.toLocal8Bit();
    const char *position = local.constData();
    QVariantList values;
    // getParam advances position past each value it reads; the first invalid value ends the list.
    for (QVariant value = Zira::getParam(position); value.isValid(); value = Zira::getParam(position))
        values.append(sendable(value));
    return values;
}

} // namespace ParameterText
} // namespace TavrixCli
