// The tray panel's row style, drawn offscreen: the highlight while the
// pointer is over an enabled row, the opacity of pressed and disabled rows,
// and the label column.

#include "ui/MenuRowButton.h"

#include <QEnterEvent>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

using namespace vostrel;
using namespace Qt::StringLiterals;

namespace {

void enter(QWidget* row)
{
    const QPointF inside(row->width() / 2.0, row->height() / 2.0);
    QEnterEvent event(inside, inside, row->mapToGlobal(inside));
    QCoreApplication::sendEvent(row, &event);
}

void leave(QWidget* row)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(row, &event);
}

// The colour of the row's background, between its corners and its label.
QColor backgroundOf(QWidget* row)
{
    const QImage image = row->grab().toImage();
    return image.pixelColor(image.width() - 12, image.height() / 2);
}

} // namespace

class TestMenuRowButton : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void highlightAndOpacity_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<bool>("highlighted");
        QTest::addColumn<qreal>("opacity");
        QTest::newRow("at rest") << true << false << false << false << 1.0;
        QTest::newRow("hovered") << true << true << false << true << 1.0;
        QTest::newRow("pressed") << true << true << true << true << 0.75;
        QTest::newRow("disabled") << false << false << false << false << 0.4;
        QTest::newRow("disabled and hovered") << false << true << false << false << 0.4;
    }

    void highlightAndOpacity()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, hovered);
        QFETCH(bool, pressed);
        QFETCH(bool, highlighted);
        QFETCH(qreal, opacity);
        QWidget panel;
        auto* row = new MenuRowButton(u"iphone.badge.plus"_s, u"Pair Device…"_s, &panel);
        row->resize(284, row->sizeHint().height());
        panel.show();
        row->setEnabled(enabled);
        const QColor rest = backgroundOf(row);
        if (hovered)
            enter(row);
        row->setDown(pressed);
        QCOMPARE(row->isHighlighted(), highlighted);
        QCOMPARE(row->drawnOpacity(), opacity);
        const QColor accent = row->palette().color(QPalette::Active, QPalette::Highlight);
        if (highlighted && !pressed)
            QCOMPARE(backgroundOf(row), accent);
        else if (!highlighted)
            QCOMPARE(backgroundOf(row), rest);
        leave(row);
        QVERIFY(!row->isHighlighted());
    }

    // The row takes clicks anywhere on it, not only on its label, and its
    // name is its title.
    void wholeRowTakesClicks()
    {
        MenuRowButton row(u"square.grid.3x3"_s, u"Open Editor…"_s);
        row.resize(284, row.sizeHint().height());
        row.show();
        QSignalSpy clicked(&row, &MenuRowButton::clicked);
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(row.width() - 4, row.height() / 2));
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(row.accessibleName(), u"Open Editor…"_s);
        QCOMPARE(row.sizeHint().height(),
                 qMax(row.fontMetrics().height(), 16) + 2 * MenuRowButton::verticalInset);
    }
};

QTEST_MAIN(TestMenuRowButton)
#include "TestMenuRowButton.moc"
