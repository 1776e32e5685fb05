/*
 * A row that tries out an action: the run button, an optional Stop button, a busy bar, and a
 * result icon with text. `setBusy` and `setInputBlank` both feed `updateButton`. `showSuccess` and
 * `showFailure` record the outcome, colour the text and show the result. `updateIcons` redraws the
 * button icon and the result glyph; it runs at construction, after each result and on palette or
 * style changes.
 */
#include "ui/TrialRow.h"

#include "ui/SymbolIcons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace vostrel {

namespace {

// The failure orange has the same value as `noticeColor`.
const QColor successColor(0x1f, 0x9d, 0x48);
const QColor failureColor(0xe0, 0x6c, 0x00);

} // namespace

TrialRow::TrialRow(const QString& title, const QString& symbolName, bool stoppable, QWidget* parent)
    : QWidget(parent), m_symbolName(symbolName)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_button = new QPushButton(title, this);
    m_button->setAccessibleName(title);
    m_button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    layout->addWidget(m_button, 0, Qt::AlignTop);
    connect(m_button, &QPushButton::clicked, this, &TrialRow::triggered);
    // A Stop button exists only for a stoppable row, so `m_stop` stays null otherwise.
    if (stoppable) {
        m_stop = new QPushButton(tr("Stop"), this);
        m_stop->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        m_stop->setAccessibleName(tr("Stop"));
        m_stop->hide();
        layout->addWidget(m_stop, 0, Qt::AlignTop);
        connect(m_stop, &QPushButton::clicked, this, &TrialRow::stopRequested);
    }
    m_busyMark = new QProgressBar(this);
    // A range of 0 to 0 makes the bar an endless busy indicator.
    m_busyMark->setRange(0, 0);
    m_busyMark->setTextVisible(false);
    m_busyMark->setFixedSize(36, 8);
    m_busyMark->setAccessibleName(tr("Running"));
    m_busyMark->hide();
    layout->addWidget(m_busyMark, 0, Qt::AlignVCenter);
    m_icon = new QLabel(this);
    m_icon->hide();
    layout->addWidget(m_icon, 0, Qt::AlignTop);
    m_result = new QLabel(this);
    m_result->setWordWrap(true);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_result->setTextFormat(Qt::PlainText);
    m_result->setAccessibleName(tr("Result"));
    m_result->hide();
    layout->addWidget(m_result, 1);
    // Keeps the controls at the left when the row is wider than they need.
    layout->addStretch(0);
    updateIcons();
}

void TrialRow::setInputBlank(bool blank)
{
    m_blank = blank;
    updateButton();
}

void TrialRow::setBusy(bool busy)
{
    m_busy = busy;
    m_busyMark->setVisible(busy);
    // Stop is shown only while busy, and only on a stoppable row.
    if (m_stop)
        m_stop->setVisible(busy);
    updateButton();
}

void TrialRow::updateButton()
{
    // The button works only when the row is neither busy nor blank.
    m_button->setEnabled(!m_busy && !m_blank);
}

void TrialRow::showSuccess(const QString& text)
{
    m_outcome = Outcome::success;
    QPalette p = m_result->palette();
    p.setColor(QPalette::WindowText, successColor);
    m_result->setPalette(p);
    m_result->setText(text);
    m_result->setAccessibleName(text);
    // Lifts the three-line cap that an earlier failure may have set.
    m_result->setMaximumHeight(QWIDGETSIZE_MAX);
    m_result->show();
    m_icon->show();
    updateIcons();
}

void TrialRow::showFailure(const QString& text)
{
    m_outcome = Outcome::failure;
    QPalette p = m_result->palette();
    p.setColor(QPalette::WindowText, failureColor);
    m_result->setPalette(p);
    m_result->setText(text);
    m_result->setAccessibleName(text);
    // At most three lines; the whole text can still be selected and copied.
    m_result->setMaximumHeight(3 * m_result->fontMetrics().lineSpacing() + 2);
    m_result->show();
    m_icon->show();
    updateIcons();
}

void TrialRow::clearResult()
{
    // The palette is not reset here; the next `showSuccess` or `showFailure` sets it again.
    m_outcome = Outcome::none;
    m_result->clear();
    m_result->hide();
    m_icon->hide();
}

QString TrialRow::resultText() const
{
    // Empty after `clearResult` or before any result.
    return m_outcome == Outcome::none ? QString() : m_result->text();
}

void TrialRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        updateIcons();
}

void TrialRow::updateIcons()
{
    // The result glyph is as tall as a line of the row's font.
    const int side = fontMetrics().height();
    m_button->setIcon(SymbolIcons::icon(m_symbolName, m_button->palette()));
    // With no outcome, the old pixmap stays but the icon label is hidden.
    if (m_outcome == Outcome::success)
        m_icon->setPixmap(SymbolIcons::glyph(QStringLiteral("checkmark.circle.fill"), side,
                                             successColor, devicePixelRatioF()));
    else if (m_outcome == Outcome::failure)
        m_icon->setPixmap(SymbolIcons::glyph(QStringLiteral("exclamationmark.triangle.fill"), side,
                                             failureColor, devicePixelRatioF()));
}

} // namespace vostrel
