#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorbel"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quorbel"));
    window.resize(1100, 720);
    window.show();
    return app.exec();
}
