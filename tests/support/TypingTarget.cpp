// A window with one line edit for tests that type into a real X client. It
// prints, one per line with the text percent-encoded:
//   ready             once the line edit has the keyboard focus
//   text:<text>       after every change of the text
//   selected:<text>   after every change of the selection
//   key:<number>      for every key press (Qt's key code, in decimal)

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QUrl>

#include <cstdio>

namespace {

void say(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class KeyReporter : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && watched->isWidgetType())
            say("key:" + QByteArray::number(static_cast<QKeyEvent*>(event)->key()));
        return false;
    }
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QLineEdit edit;
    KeyReporter keys;
    edit.installEventFilter(&keys);
    QObject::connect(&edit, &QLineEdit::textChanged,
                     [](const QString& text) { say("text:" + QUrl::toPercentEncoding(text)); });
    QObject::connect(&edit, &QLineEdit::selectionChanged,
                     [&edit] { say("selected:" + QUrl::toPercentEncoding(edit.selectedText())); });
    bool ready = false;
    QObject::connect(&app, &QApplication::focusChanged, [&](QWidget*, QWidget* now) {
        if (now == &edit && !ready) {
            ready = true;
            say("ready");
        }
    });
    edit.resize(600, 40);
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    return app.exec();
}
