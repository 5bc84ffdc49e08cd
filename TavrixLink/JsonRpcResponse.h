#ifndef TAVRIXLINK_JSONRPCRESPONSE_H
#define TAVRIXLINK_JSONRPCRESPONSE_H

#include <TavrixLink/Response.h>

#include <QVariantMap>

class JsonRpcResponsePrivate;

/*!
    \class JsonRpcResponse
    The Response to a request of the JSON-RPC protocol: the server carries a
    JSON-RPC 2.0 answer as the first parameter of the reply.

    When the response completes, the answer is parsed: answer() is the whole
    answer object, result() and error() its members. The numeric "id" of the
    answer and "code" of the error come back as int. The server's refusal of
    access (status 17) reads as the error {"code": -32000, "message":
    "Access denied"}. Malformed JSON is reported as a warning and leaves every
    member empty; a reply without parameters leaves them empty silently.
*/
class TAVRIXLINK_EXPORT JsonRpcResponse : public Response
{
    Q_OBJECT

public:
    /*! Creates the response to \a request, which calls the JSON-RPC method \a method. */
    JsonRpcResponse(Request *request, const QString &method);
    ~JsonRpcResponse() override;

    /*! Returns the whole answer object; empty before completion. */
    Q_INVOKABLE QVariantMap answer() const;
    /*! Returns the answer's "result" member, or an invalid QVariant. */
    Q_INVOKABLE QVariant result() const;
    /*! Returns the answer's "error" member, or an invalid QVariant. The status code is Response::error(). */
    Q_INVOKABLE QVariant error() const;
    /*! Returns whether the answer is an error. */
    Q_INVOKABLE bool isError() const;
    /*! Returns the name of the method that was called. */
    Q_INVOKABLE QString requestMethod() const;

private:
    void beforeFinished() override;

    const std::unique_ptr<JsonRpcResponsePrivate> d;
};

#endif
