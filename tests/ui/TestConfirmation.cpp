/*
 * Runs Confirmation::ask against a real QMessageBox and answers it with a key press once the box
 * is up. Each row checks the answer that Return or Escape gives, depending on which button is the
 * default. It also checks that the box shows the message, the critical icon and both button
 * labels.
 */
#include "ui/Confirmation.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace vostrel;
using namespace Qt::StringLiterals;

class TestConfirmation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The real alert, answered by a key press once it is up.
    void answers_data()
    {
        QTest::addColumn<bool>("cancelIsDefault");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("Return confirms") << false << int(Qt::Key_Return) << true;
        QTest::newRow("Return cancels when cancel is the default")
            << true << int(Qt::Key_Return) << false;
        QTest::newRow("Escape cancels") << false << int(Qt::Key_Escape) << false;
    }

    void answers()
    {
        QFETCH(bool, cancelIsDefault);
        QFETCH(int, key);
        QFETCH(bool, confirmed);
        Confirmation confirmation{u"Import 1 profile(s)?"_s, u"Alpha"_s, u"Import"_s, u"Cancel"_s};
        confirmation.style = Confirmation::Style::critical;
        confirmation.cancelIsDefault = cancelIsDefault;

        QString shownText;
        QStringList buttons;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // ask blocks in the box's own event loop, so a zero timer fires only once that loop runs
        // and the box is showing; the visible box is found among the top-level widgets.
        QTimer::singleShot(0, this, [&] {
            QMessageBox* box = nullptr;
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* shown = qobject_cast<QMessageBox*>(widget); shown && shown->isVisible())
                    box = shown;
            }
            QVERIFY(box);
            shownText = box->text();
            icon = box->icon();
            for (QAbstractButton* button : box->buttons())
                buttons << button->text();
            // The key column is stored as an int, so it is cast back to Qt::Key for the click.
            QTest::keyClick(box, Qt::Key(key));
        });
        QCOMPARE(confirmation.ask(nullptr), confirmed);
        QCOMPARE(shownText, confirmation.message);
        QCOMPARE(icon, QMessageBox::Critical);
        // Sorted because the button order follows the platform style, not the order they were
        // given.
        buttons.sort();
        QCOMPARE(buttons, (QStringList{u"Cancel"_s, u"Import"_s}));
    }
};

QTEST_MAIN(TestConfirmation)
#include "TestConfirmation.moc"
