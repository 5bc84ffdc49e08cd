#ifndef COMMON_REPEATEDJSONKEYS_H
#define COMMON_REPEATEDJSONKEYS_H

// Shared by the libraries' sources (header-only, never installed): both parse
// JSON that a network peer sends.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QString>
#include <QVector>

namespace RepeatedJsonKeys {

// Returns the text of the JSON string token of \a json at [\a begin, \a end),
// quotes included, with its escapes resolved.
inline QString jsonStringText(const QByteArray &json, int begin, int end)
{
    const QByteArray token = json.mid(begin, end - begin);
    if (!token.contains('\\'))
        return QString::fromUtf8(token.mid(1, token.size() - 2));
    return QJsonDocument::fromJson('[' + token + ']').array().at(0).toString();
}

// Qt 5.15's JSON parser loses the earlier value of a repeated key when it is
// a non-empty array or object: that memory is never freed. So that a peer
// cannot make every answer it sends leak, JSON with a key repeated within one
// object is refused before it is parsed. The scan is
// lenient: whatever it passes the parser still checks. It ends where the
// parser gives up on deep nesting (1024 levels), since no container around
// that point is ever completed.
inline bool hasRepeatedKeys(const QByteArray &json)
{
    constexpr int MaxScannedDepth = 2048;
    QVector<char> open; // the brackets of the enclosing containers
    QVector<QSet<QString>> keys; // the keys of the enclosing objects
    for (int i = 0; i < json.size(); ++i) {
        const char c = json.at(i);
        if ((c == '{' || c == '[') && open.size() >= MaxScannedDepth) {
            return false;
        } else if (c == '{' || c == '[') {
            open.append(c);
            if (c == '{')
                keys.append(QSet<QString>());
        } else if ((c == '}' || c == ']') && !open.isEmpty()) {
            if (open.takeLast() == '{')
                keys.removeLast();
        } else if (c == '"') {
            const int begin = i;
            for (++i; i < json.size() && json.at(i) != '"'; ++i)
                i += json.at(i) == '\\' ? 1 : 0;
            int next = i + 1;
            while (next < json.size() && QChar::isSpace(uchar(json.at(next))))
                ++next;
            if (next >= json.size() || json.at(next) != ':' || open.isEmpty() || open.last() != '{')
                continue;
            const QString key = jsonStringText(json, begin, qMin(i + 1, json.size()));
            if (keys.last().contains(key))
                return true;
            keys.last().insert(key);
        }
    }
    return false;
}

} // namespace RepeatedJsonKeys

#endif
