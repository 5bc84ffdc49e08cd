#ifndef TAVRIXLINK_LIGHTOBJECT_H
#define TAVRIXLINK_LIGHTOBJECT_H

#include <TavrixLink/Message.h>
#include <TavrixLink/tavrixlink_export.h>

#include <QObject>
#include <QVariant>

#include <memory>

class LightObjectPrivate;
class Notification;
class Request;
class Response;

/*!
    \class LightObject
    The proxy of one traffic light controller behind the traffic-control
    server.

    The proxy sends commands to its controller (sendCommand() and the
    one-call operations setPhase(), setProgram(), setYF(), setOS(),
    setLocal(), setEventMask()) and completes a Response for each when the
    reply arrives. It follows the controller's line state from the server's
    device messages and events, turns events into Notification objects and
    mirrors reply and event parameters into Qt properties of the proxy: a
    subclass that declares a property named by the protocol dictionaries
    (for example "currentPhase") sees it updated, followed by stateChanged().

    The proxy binds itself to the connection by signature: the connection's
    signal message(Tavrix::Command::Message) and slot
    request(const Request*). Any object with these two members will do.
*/
class TAVRIXLINK_EXPORT LightObject : public QObject
{
    Q_OBJECT

public:
    /*!
        Creates the proxy of the controller \a id, reached through
        \a connection, as a child of \a parent.
    */
    LightObject(uint id, QObject *connection, QObject *parent = nullptr);
    /*! Drops the pending responses (they are deleted later, unfinished). */
    ~LightObject() override;

    /*! Returns the controller's device id. */
    uint id() const;
    /*! Returns the event mask last set. */
    uint eventMask() const;
    /*! Returns whether the controller is on line. */
    bool isConnected() const;

    /*!
        Sends \a command (a command code, or a keyword such as "SET_PHASE")
        with \a param: none (invalid), an Int, a UInt, a QVariantList, a
        QByteArray of raw parameter bytes, or a QString of parameter text
        such as "3 [0A0B] \"text\"". Returns the response that will complete
        when the reply comes, or null when nothing was sent: off line, an
        unknown keyword or an unsupported parameter type. The proxy deletes
        the response (deleteLater()) after completing it.
    */
    Response *sendCommand(QVariant command, QVariant param = QVariant());

    /*! Sets the controller's event reporting mask to \a mask and sends it when it changed. */
    void setEventMask(uint mask);
    /*! Switches the controller to the phase \a phase. */
    void setPhase(int phase);
    /*! Switches the controller to the program \a program. */
    void setProgram(int program);

    /*!
        Sets the line state to \a on. Going on line drops the pending
        responses unfinished and sends the event mask to the controller.
    */
    virtual void setConnected(bool on);

Q_SIGNALS:
    /*! Emitted for every command to send; the connection writes it. */
    void request(const Request *request);
    /*! Emitted when a pending response completed, by a reply or an error. */
    void responseFinished(Response *response);
    /*! Emitted for every event of the controller; \a notification lives only during the emission. */
    void notification(Notification *notification);
    /*! Emitted when the controller goes on line (\a on true) or off line. */
    void connected(bool on);
    /*!
        Emitted when the line state changes, when properties changed from a
        reply or an event, and when the pending table becomes busy or idle.
    */
    void stateChanged();

public Q_SLOTS:
    /*!
        Processes one message of the connection. Returns true when the
        message was for this controller and was consumed.
    */
    bool message(const Tavrix::Command::Message &m);
    /*! Switches the controller to local mode ("SET_LOCAL"). */
    void setLocal();
    /*! Sends "SET_OS". */
    void setOS();
    /*! Switches the controller to yellow flashing ("SET_YF"). */
    void setYF();

protected:
    /*! Called after \a response completed, before responseFinished() is emitted. */
    virtual void beforeResponseFinished(Response *response);
    /*! Called with every event's \a notification, before notification() is emitted. */
    virtual void beforeNotification(Notification *notification);
    /*! Called with every message for this controller before it is processed. */
    virtual void beforeMessageProcessing(const Tavrix::Command::Message &m);

private:
    Q_DISABLE_COPY(LightObject)
    const std::unique_ptr<LightObjectPrivate> d;
    friend class LightObjectPrivate;
};

#endif
