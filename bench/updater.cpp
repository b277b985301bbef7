// The update check refusing a 128 MB feed: how far the process's resident
// memory rises above its idle level while it does. The feed comes from an
// HTTPS server in a child process (this program with --serve), streamed in
// 64 KiB pieces as the socket drains, with no length given, so the check has
// to count what arrives.
#include "services/service_desk.h"
#include "services/updater.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

using namespace quorbel;

constexpr qint64 kFeedBytes = 128ll << 20;

// A field of /proc/self/status in kB.
double statusMegabytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stod(line.substr(field.size() + 1)) / 1024;
    return 0;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Answers the first request with a small feed, every later one with the huge one.
class FeedServer : public QTcpServer {
public:
    explicit FeedServer(const QString& dir)
        : certificate_(readFile(dir + QStringLiteral("/cert.pem")))
        , key_(readFile(dir + QStringLiteral("/key.pem")), QSsl::Rsa)
    {
        listen(QHostAddress::LocalHost);
    }

    bool huge = false;
    qint64 sent = 0;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QSslSocket::readyRead, socket, [this, socket] {
            if (!socket->readAll().contains("\r\n\r\n"))
                return;
            if (!huge) {
                const QByteArray body = R"({"version":"0.1","url":"https://quorbel.example/"})";
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size())
                              + "\r\nConnection: close\r\n\r\n" + body);
                socket->disconnectFromHost();
                huge = true;
                return;
            }
            sent = 0;
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n{\"version\":\"9\",\"url\":\"");
            const auto more = [this, socket] {
                const QByteArray piece(64 << 10, 'x');
                while (sent < kFeedBytes && socket->bytesToWrite() + socket->encryptedBytesToWrite() < (256 << 10)) {
                    socket->write(piece);
                    sent += piece.size();
                }
                if (sent >= kFeedBytes)
                    socket->disconnectFromHost();
            };
            connect(socket, &QSslSocket::encryptedBytesWritten, socket, more);
            more();
        });
        socket->setLocalCertificate(certificate_);
        socket->setPrivateKey(key_);
        socket->startServerEncryption();
    }

private:
    QSslCertificate certificate_;
    QSslKey key_;
};

void runCheck(Updater& updater)
{
    QSignalSpy finished(&updater, &Updater::checkFinished);
    updater.check(false);
    if (finished.isEmpty())
        finished.wait(60000);
}

void BM_Refuse128MegabyteFeed(benchmark::State& state)
{
    QTemporaryDir dir;
    QProcess::execute(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=localhost",
                       "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", dir.filePath("key.pem"), "-out",
                       dir.filePath("cert.pem")});
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificate(QSslCertificate(readFile(dir.filePath("cert.pem"))));
    QSslConfiguration::setDefaultConfiguration(tls);
    QProcess server;
    server.start(QCoreApplication::applicationFilePath(), {"--serve", dir.path()});
    if (!server.waitForReadyRead(30000)) {
        state.SkipWithError("the feed server didn't start");
        return;
    }
    const int port = server.readLine().trimmed().toInt();

    Updater::Settings settings = Updater::defaultSettings();
    settings.feed = QUrl(QStringLiteral("https://127.0.0.1:%1/version.json").arg(port));
    settings.recorderBusy = [] { return false; };
    Updater updater(settings);
    serviceDesk().alert = [](const desktop::Alert&) {};
    serviceDesk().choose = [](const desktop::Choice&) { return 1; };

    // The idle level: TLS and the network stack already loaded by one check.
    runCheck(updater);
    double aboveIdle = 0;
    for (auto _ : state) {
        QApplication::processEvents();
        const double idle = statusMegabytes("VmRSS");
        std::ofstream("/proc/self/clear_refs") << "5"; // restarts the peak (VmHWM) from now
        runCheck(updater);
        aboveIdle = std::max(aboveIdle, statusMegabytes("VmHWM") - idle);
    }
    state.counters["peak_above_idle_MB"] = aboveIdle;
    server.kill();
    server.waitForFinished();
}
BENCHMARK(BM_Refuse128MegabyteFeed)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--serve") {
        QCoreApplication app(argc, argv);
        FeedServer server(QString::fromLocal8Bit(argv[2]));
        std::printf("%d\n", int(server.serverPort()));
        std::fflush(stdout);
        return app.exec();
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
