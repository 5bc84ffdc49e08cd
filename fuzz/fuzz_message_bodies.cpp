// Completes responses and builds notifications from arbitrary bodies under
// every protocol id, and renders them as text.

#include <TavrixLink/JsonRpcResponse.h>
#include <TavrixLink/Notification.h>
#include <TavrixLink/Request.h>
#include <TavrixLink/Response.h>

#include <QtGlobal>

#include <cstdint>

namespace {
const int protocols[] = {0x03051967, 0x29111992, 0x29111993, 0x29111994, 0x29111995, -2};

void silence(QtMsgType, const QMessageLogContext &, const QString &) { }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QtMessageHandler quiet = qInstallMessageHandler(silence);
    Q_UNUSED(quiet)

    // Copies of exactly the input's size, so that reads past the body are caught.
    const QByteArray body = QByteArray(reinterpret_cast<const char *>(data), int(size));
    for (int protocol : protocols) {
        Request request(1, 2, 0x1100, QVariant(), protocol);
        Response response(&request);
        response.finish(QByteArray(body.constData(), body.size()));
        response.toString();
        response.errorString(true);

        JsonRpcResponse jsonResponse(&request, QStringLiteral("fuzz"));
        jsonResponse.finish(QByteArray(body.constData(), body.size()));
        jsonResponse.toString();

        Notification notification(QByteArray(body.constData(), body.size()), protocol);
        notification.toString();
    }
    return 0;
}
