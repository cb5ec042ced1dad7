#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <memory>

#include "Support/HttpWire.h"

// A tiny HTTP/1.1 server on the loopback interface that records every
// request and answers with the statuses a test asks for (200 when none is
// queued). It can also hold its answers, so a client times out.
class StatsSink {
public:
    using Request = HttpWire::Request;

    StatsSink() {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
    }

    // "http://127.0.0.1:<port>/"
    QUrl baseURL() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort())); }
    void queueStatus(int status) { m_answers.append({status, {}, false}); }
    // An answer with a body, or a connection closed without any answer.
    void queueReply(int status, const QByteArray& body) { m_answers.append({status, body, false}); }
    void queueCut() { m_answers.append({0, {}, true}); }
    void setHolding(bool hold) { m_holding = hold; }
    const QList<Request>& requests() const { return m_requests; }

private:
    void accept() {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                while (parse(*buffer, socket)) {
                }
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    // Takes one whole request off the front of `buffer`; false when none
    // is complete yet.
    bool parse(QByteArray& buffer, QTcpSocket* socket) {
        std::optional<Request> r = HttpWire::take(buffer);
        if (!r) return false;
        m_requests.append(std::move(*r));
        if (m_holding) return true;
        const Answer answer = m_answers.isEmpty() ? Answer{200, {}, false} : m_answers.takeFirst();
        if (answer.cut) {
            socket->abort();
            return false;
        }
        socket->write("HTTP/1.1 " + QByteArray::number(answer.status) +
                      " X\r\nContent-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n" + answer.body);
        return true;
    }

    struct Answer {
        int status;
        QByteArray body;
        bool cut;
    };

    QTcpServer m_server;
    QList<Answer> m_answers;
    bool m_holding = false;
    QList<Request> m_requests;
};
