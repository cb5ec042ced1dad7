#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

#include "Support/HttpWire.h"

class QTcpServer;
class QTcpSocket;

// A relay on 127.0.0.1 that speaks HTTP/1.1 with keep-alive, records every
// request, and answers as the test says: at once or after a delay on the
// platform scheduler (virtual time in tests), never (held until the test
// releases it), or badly (lost, cut off, not HTTP, oversized).
//
// By default it translates by prefixing each text with "T:" and answers
// the usage call with a day's figures.
class LoopbackRelay : public QObject {
    Q_OBJECT
public:
    struct Request : HttpWire::Request {
        int index = 0;
        int connection = 0; // which TCP connection it came on (from 1)

        bool has(const QByteArray& name) const { return headers.contains(name.toLower()); }
        QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
        QJsonObject json() const;
    };

    struct Answer {
        enum Kind {
            reply,        // status, headers and body
            hold,         // nothing until release()
            lose,         // close the connection before any byte
            cutOff,       // status line, headers and a part of the body, then close
            garbage,      // bytes that are not HTTP
            declaredHuge, // a Content-Length past the cap, a little body, then wait
            streamedHuge, // a chunked body that grows past the cap
        };
        Kind kind = reply;
        int status = 200;
        QByteArray body;
        double after = 0;    // seconds on the platform scheduler before answering
        QByteArray location; // a "Location" header (redirects)

        static Answer json(int status, const QJsonObject& object, double after = 0);
        static Answer raw(int status, const QByteArray& body, double after = 0);
        static Answer redirect(const QByteArray& location) {
            Answer a = raw(307, QByteArray());
            a.location = location;
            return a;
        }
        static Answer of(Kind kind) {
            Answer a;
            a.kind = kind;
            return a;
        }
    };

    using Handler = std::function<Answer(const Request&)>;

    explicit LoopbackRelay(QObject* parent = nullptr);
    ~LoopbackRelay() override;

    // "http://127.0.0.1:<port>/".
    QString baseURL() const;

    // Decides every answer (replaces the default).
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Answers the next requests in order, before the handler is asked.
    void enqueue(Answer answer) { m_script.append(std::move(answer)); }

    const QList<Request>& requests() const { return m_requests; }
    int connectionsOpened() const { return m_nextConnection - 1; }
    bool connectionClosed(int connection) const { return m_closed.contains(connection); }
    // Requests held and not yet released.
    QList<int> held() const { return m_held.keys(); }
    // Answers a held request now.
    void release(int index, const Answer& answer);

    static Answer defaultAnswer(const Request& request);

private:
    struct Connection {
        int id = 0;
        QPointer<QTcpSocket> socket;
        QByteArray buffer;
    };
    void accept();
    void readFrom(int id);
    void answer(QPointer<QTcpSocket> socket, const Request& request, const Answer& answer);
    void write(QPointer<QTcpSocket> socket, const Request& request, const Answer& answer);

    QTcpServer* m_server = nullptr;
    Handler m_handler;
    QList<Answer> m_script;
    QList<Request> m_requests;
    QMap<int, Connection> m_connections;
    QMap<int, QPointer<QTcpSocket>> m_held;
    QSet<int> m_closed;
    int m_nextConnection = 1;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
