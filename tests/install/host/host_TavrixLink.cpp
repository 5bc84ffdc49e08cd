// A host that knows tavrixlink only through its installed package.
#include <TavrixLink/TavrixLink.h>

#include <cstdio>

int main()
{
    ZedoCodec codec;
    const QByteArray message("installed");
    const QList<QByteArray> decoded = codec.decode(codec.encode(message));
    Tavrix::BaseObject object(3, QStringLiteral("host"));
    if (decoded != QList<QByteArray>{message} || object.property("id").toInt() != 3) {
        std::fprintf(stderr, "installed tavrixlink misbehaves\n");
        return 1;
    }
    return 0;
}
