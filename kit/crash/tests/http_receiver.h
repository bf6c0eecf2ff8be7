#pragma once
// A real HTTP/1.1 receiver on the loopback interface for crash-report tests: it accepts POSTs,
// keeps each request (path, headers, body) and answers with a chosen status.

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <map>

namespace crashtest {

struct Request {
    QByteArray method;
    QByteArray path;
    std::map<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

class HttpReceiver : public QObject {
    Q_OBJECT
public:
    HttpReceiver() {
        connect(&_server, &QTcpServer::newConnection, this, &HttpReceiver::accept);
        _server.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return _server.serverPort(); }
    // An endpoint pointing here.
    QString endpoint(const QString& project = QStringLiteral("42")) const {
        return QStringLiteral("http://0123456789abcdef@127.0.0.1:%1/%2").arg(port()).arg(project);
    }
    void setStatus(int status) { _status = status; }
    const QList<Request>& requests() const { return _requests; }

    // Runs the event loop until `count` requests have arrived or the network has been idle for
    // a generous while (waiting on sockets, not on the clock of the code under test).
    bool waitForRequests(int count, int timeoutMs = 10000) {
        if (_requests.size() >= count) return true;
        QEventLoop loop;
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(this, &HttpReceiver::received, &loop, [&] {
            if (_requests.size() >= count) loop.quit();
        });
        guard.start(timeoutMs);
        loop.exec();
        return _requests.size() >= count;
    }

signals:
    void received();

private:
    void accept() {
        while (QTcpSocket* socket = _server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void read(QTcpSocket* socket) {
        QByteArray& buffer = _buffers[socket];
        buffer += socket->readAll();
        for (;;) {
            const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
            if (headerEnd < 0) return;
            Request request;
            const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1);
            for (int i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers[lines[i].left(colon).trimmed().toLower()] =
                        lines[i].mid(colon + 1).trimmed();
            }
            const int length = request.headers[QByteArrayLiteral("content-length")].toInt();
            if (buffer.size() < headerEnd + 4 + length) return;
            request.body = buffer.mid(headerEnd + 4, length);
            buffer.remove(0, headerEnd + 4 + length);
            _requests.append(request);
            const QByteArray answer = QByteArrayLiteral("{\"id\":\"ok\"}");
            socket->write("HTTP/1.1 " + QByteArray::number(_status) + " X\r\nContent-Type: "
                          "application/json\r\nContent-Length: " +
                          QByteArray::number(answer.size()) + "\r\n\r\n" + answer);
            emit received();
        }
    }

    QTcpServer _server;
    std::map<QTcpSocket*, QByteArray> _buffers;
    QList<Request> _requests;
    int _status = 200;
};

} // namespace crashtest
