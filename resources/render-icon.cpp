// render-icon: draws an SVG picture as a square PNG of a given size, for the
// icon theme's fixed-size folders.
//
//   render-icon SOURCE.svg SIZE OUTPUT.png

#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QTextStream>

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    if (args.size() != 4) {
        err << "usage: render-icon SOURCE.svg SIZE OUTPUT.png\n";
        return 2;
    }
    bool ok = false;
    const int size = args.at(2).toInt(&ok);
    if (!ok || size <= 0 || size > 4096) {
        err << "render-icon: the size must be a number from 1 to 4096\n";
        return 2;
    }
    QImageReader reader(args.at(1));
    reader.setScaledSize(QSize(size, size));
    const QImage image = reader.read();
    if (image.isNull()) {
        err << "render-icon: " << args.at(1) << ": " << reader.errorString()
            << " (is Qt's SVG image plugin, libqt6svg6, installed?)\n";
        return 1;
    }
    if (!image.save(args.at(3), "PNG")) {
        err << "render-icon: could not write " << args.at(3) << "\n";
        return 1;
    }
    return 0;
}
