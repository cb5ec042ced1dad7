#include "Support/LoopbackRelay.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>

#include "Platform/Platform.h"

namespace {

QByteArray reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 307: return "Temporary Redirect";
    case 404: return "Not Found";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

QByteArray head(int status, const QList<QByteArray>& headers) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    for (const QByteArray& h : headers)
        out += h + "\r\n";
    return out + "\r\n";
}

} // namespace

QJsonObject LoopbackRelay::Request::json() const { return QJsonDocument::fromJson(body).object(); }

LoopbackRelay::Answer LoopbackRelay::Answer::json(int status, const QJsonObject& object, double after) {
    return raw(status, QJsonDocument(object).toJson(QJsonDocument::Compact), after);
}

LoopbackRelay::Answer LoopbackRelay::Answer::raw(int status, const QByteArray& body, double after) {
    Answer a;
    a.status = status;
    a.body = body;
    a.after = after;
    return a;
}

LoopbackRelay::Answer LoopbackRelay::defaultAnswer(const Request& request) {
    if (request.path.endsWith("/v1/usage"))
        return Answer::json(200, QJsonObject{{QStringLiteral("day"), QJsonObject{{QStringLiteral("used"), 10},
                                                                                 {QStringLiteral("limit"), 100}}}});
    if (request.path.endsWith("/v1/translate") && request.method == "POST") {
        QJsonArray out;
        for (const QJsonValue& text : request.json().value(QStringLiteral("texts")).toArray())
            out.append(QStringLiteral("T:") + text.toString());
        return Answer::json(200, QJsonObject{{QStringLiteral("t"), out}});
    }
    return Answer::raw(404, QByteArray());
}

LoopbackRelay::LoopbackRelay(QObject* parent) : QObject(parent), m_server(new QTcpServer(this)) {
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server, &QTcpServer::newConnection, this, &LoopbackRelay::accept);
}

LoopbackRelay::~LoopbackRelay() { *m_alive = false; }

QString LoopbackRelay::baseURL() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_server->serverPort()); }

void LoopbackRelay::accept() {
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        const int id = m_nextConnection++;
        m_connections.insert(id, Connection{id, socket, {}});
        connect(socket, &QTcpSocket::readyRead, this, [this, id] { readFrom(id); });
        connect(socket, &QTcpSocket::disconnected, this, [this, id, socket] {
            m_closed.insert(id);
            m_connections.remove(id);
            socket->deleteLater();
        });
    }
}

void LoopbackRelay::readFrom(int id) {
    auto it = m_connections.find(id);
    if (it == m_connections.end() || !it->socket) return;
    Connection* connection = &*it;
    connection->buffer += connection->socket->readAll();
    for (;;) {
        std::optional<HttpWire::Request> wire = HttpWire::take(connection->buffer);
        if (!wire) return;
        Request request;
        static_cast<HttpWire::Request&>(request) = std::move(*wire);
        request.index = static_cast<int>(m_requests.size());
        request.connection = connection->id;
        m_requests.append(request);

        Answer chosen = !m_script.isEmpty() ? m_script.takeFirst()
                        : m_handler         ? m_handler(request)
                                            : defaultAnswer(request);
        answer(connection->socket, request, chosen);
        // Answering may have closed the connection.
        it = m_connections.find(id);
        if (it == m_connections.end() || !it->socket) return;
        connection = &*it;
    }
}

void LoopbackRelay::release(int index, const Answer& answer) {
    const QPointer<QTcpSocket> socket = m_held.take(index);
    write(socket, m_requests.value(index), answer);
}

void LoopbackRelay::answer(QPointer<QTcpSocket> socket, const Request& request, const Answer& chosen) {
    if (chosen.kind == Answer::hold) {
        m_held.insert(request.index, socket);
        return;
    }
    if (chosen.after <= 0) {
        write(socket, request, chosen);
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    Platform::scheduler().after(chosen.after, [this, alive, socket, request, chosen] {
        if (alive.lock()) write(socket, request, chosen);
    });
}

void LoopbackRelay::write(QPointer<QTcpSocket> socket, const Request& request, const Answer& a) {
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) return;
    const bool isHead = request.method == "HEAD";
    switch (a.kind) {
    case Answer::hold: m_held.insert(request.index, socket); return;
    case Answer::lose: socket->abort(); return;
    case Answer::garbage:
        socket->write("SSH-2.0-not-a-web-server\r\n\r\n");
        socket->flush();
        return;
    case Answer::cutOff:
        socket->write(head(a.status, {"Content-Type: application/json", "Content-Length: 1000"}) + "{\"t\":[\"par");
        socket->flush();
        socket->disconnectFromHost();
        return;
    case Answer::declaredHuge:
        socket->write(
            head(a.status, {"Content-Type: application/json", "Content-Length: " + QByteArray::number((1 << 20) + 1)}) +
            "{\"t\":[");
        socket->flush();
        return;
    case Answer::streamedHuge: {
        // One 64 KiB chunk at a time, each once the last has gone out, as a
        // server streaming a long answer does.
        socket->write(head(a.status, {"Content-Type: application/json", "Transfer-Encoding: chunked"}));
        auto sent = std::make_shared<int>(0);
        auto next = [socket, sent] {
            if (!socket || socket->bytesToWrite() > 0 || *sent >= 24) return;
            ++*sent;
            const QByteArray chunk(64 * 1024, 'x');
            socket->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
        };
        connect(socket, &QTcpSocket::bytesWritten, this, next);
        next();
        return;
    }
    case Answer::reply: {
        QList<QByteArray> headers{"Content-Length: " + QByteArray::number(a.body.size()), "Connection: keep-alive"};
        if (!a.body.isEmpty()) headers.prepend("Content-Type: application/json");
        if (!a.location.isEmpty()) headers.append("Location: " + a.location);
        socket->write(head(a.status, headers) + (isHead ? QByteArray() : a.body));
        socket->flush();
        return;
    }
    }
}
