#pragma once
// An HTTPS server on 127.0.0.1 for the update check's tests, with certificates
// made by openssl for the run: it keeps every request it received and answers
// each with what the test's `respond` writes to the socket.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace quorbel::test {

struct Identity {
    QSslCertificate certificate;
    QSslKey key;
};

// A self-signed certificate for localhost and 127.0.0.1.
inline Identity makeIdentity(const QTemporaryDir& dir, const QString& name)
{
    const QString cert = dir.filePath(name + QStringLiteral(".pem"));
    const QString key = dir.filePath(name + QStringLiteral(".key"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=localhost", "-addext",
                   "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout", key, "-out", cert});
    EXPECT_TRUE(openssl.waitForFinished(60000));
    EXPECT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    QFile certFile(cert), keyFile(key);
    EXPECT_TRUE(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    return {QSslCertificate(certFile.readAll()), QSslKey(keyFile.readAll(), QSsl::Rsa)};
}

class TlsServer : public QTcpServer {
public:
    // Writes the answer to one request (its head: request line and headers).
    using Respond = std::function<void(QSslSocket&, const QByteArray& head)>;

    // Plain http when `identity` is none.
    explicit TlsServer(const Identity* identity) : identity_(identity)
    {
        EXPECT_TRUE(listen(QHostAddress::LocalHost));
    }

    Respond respond = [](QSslSocket& socket, const QByteArray&) { answer(socket, "{}"); };
    std::vector<QByteArray> requests; // the heads received
    int connections = 0;
    qint64 bytesSent = 0;

    QString origin(const QString& host = QStringLiteral("127.0.0.1")) const
    {
        return QStringLiteral("%1://%2:%3").arg(identity_ ? "https" : "http", host).arg(serverPort());
    }

    static void answer(QSslSocket& socket, const QByteArray& body, const QByteArray& status = "200 OK",
                       const QByteArray& extraHeaders = {})
    {
        socket.write("HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: "
                     + QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body);
        socket.disconnectFromHost();
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        ++connections;
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        auto head = std::make_shared<QByteArray>();
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QSslSocket::bytesWritten, this, [this](qint64 n) { bytesSent += n; });
        connect(socket, &QSslSocket::readyRead, this, [this, socket, head] {
            if (head->endsWith("\r\n\r\n"))
                return;
            *head += socket->readAll();
            if (head->contains("\r\n\r\n")) {
                *head = head->left(head->indexOf("\r\n\r\n") + 4);
                requests.push_back(*head);
                respond(*socket, *head);
            }
        });
        if (identity_) {
            socket->setLocalCertificate(identity_->certificate);
            socket->setPrivateKey(identity_->key);
            socket->setPeerVerifyMode(QSslSocket::VerifyNone);
            socket->startServerEncryption();
        }
    }

private:
    const Identity* identity_;
};

} // namespace quorbel::test
