/*
 * Edits a macro's steps, held as a list in m_steps, with KeyedRows keeping one row per step
 * identifier. Outside changes arrive through setSteps, which only brings the rows in line. Every
 * edit made in a row goes through write, which stores the new list, syncs the rows and emits
 * edited. Row handlers capture a step's identifier, not its index, so they still hit the right
 * step after steps are added or removed.
 */
#include "ui/MacroEditor.h"

#include "ui/ActionEditor.h"
#include "ui/SymbolIcons.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace vostrel {

namespace {

// The wait after a step, shown with one fraction digit.
class DelayBox final : public QDoubleSpinBox
{
public:
    explicit DelayBox(QWidget* parent) : QDoubleSpinBox(parent)
    {
        setRange(0, MacroEditor::maximumDelay);
        setSingleStep(MacroEditor::delayStep);
        setDecimals(1);
        // With keyboard tracking off, the value is reported only when typing ends or an arrow
        // steps it, not on each keystroke.
        setKeyboardTracking(false);
    }
};

} // namespace

MacroEditor::MacroEditor(ProfileStore& store, const EditorServices& services, QWidget* parent)
    : QWidget(parent), m_store(store), m_services(services)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(12);
    layout->addLayout(m_rowsLayout);
    m_addStep = new QToolButton(this);
    m_addStep->setText(tr("Add Step"));
    m_addStep->setAccessibleName(tr("Add Step"));
    m_addStep->setIcon(SymbolIcons::icon(QStringLiteral("plus"), palette()));
    m_addStep->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    layout->addWidget(m_addStep, 0, Qt::AlignLeft);
    connect(m_addStep, &QToolButton::clicked, this, &MacroEditor::addStep);
}

QString MacroEditor::delayText(double delay, const QLocale& locale)
{
    return tr("Then wait %1 s").arg(locale.toString(delay, 'f', 1));
}

void MacroEditor::setSteps(const QList<MacroStep>& steps)
{
    m_steps = steps;
    syncRows();
}

void MacroEditor::setPages(const QList<KeypadPage>& pages)
{
    m_pages = pages;
    // Rows of removed steps are already out of m_rows, so only live rows get the pages.
    for (const StepRow& row : m_rows.all())
        row.editor->setPages(pages);
}

void MacroEditor::write(const QList<MacroStep>& steps)
{
    m_steps = steps;
    syncRows();
    Q_EMIT edited(m_steps);
}

void MacroEditor::addStep()
{
    QList<MacroStep> next = m_steps;
    MacroStep step;
    step.id = QUuid::createUuid();
    step.action = KeypadAction::Hotkey{KeypadHotkey{
        8, KeypadHotkey::Modifiers{KeypadHotkey::Modifiers::command}, QStringLiteral("⌘C")}};
    // The new step is appended with a fresh identifier, a fixed hotkey action and a wait of 0.1 s.
    step.delay = 0.1;
    next << step;
    write(next);
}

void MacroEditor::removeStep(const QUuid& id)
{
    QList<MacroStep> next = m_steps;
    next.removeIf([&](const MacroStep& s) { return s.id == id; });
    // Because the lists are compared, an identifier that is not in the list emits nothing. Every
    // step sharing the identifier is removed at once.
    if (next != m_steps)
        write(next);
}

MacroEditor::StepRow MacroEditor::makeRow(const QUuid& id)
{
    StepRow row;
    row.row = new QWidget(this);
    auto* box = new QVBoxLayout(row.row);
    box->setContentsMargins(0, 4, 0, 4);
    box->setSpacing(6);
    auto* header = new QHBoxLayout;
    row.title = new QLabel(row.row);
    QFont bold = row.title->font();
    bold.setWeight(QFont::DemiBold);
    row.title->setFont(bold);
    header->addWidget(row.title);
    header->addStretch(1);
    row.remove = new QToolButton(row.row);
    row.remove->setAutoRaise(true);
    row.remove->setIcon(SymbolIcons::icon(QStringLiteral("trash"), palette()));
    header->addWidget(row.remove);
    box->addLayout(header);

    row.editor = new ActionEditor(m_store, m_services, false, row.row);
    row.editor->setPages(m_pages);
    box->addWidget(row.editor);

    row.delay = new DelayBox(row.row);
    box->addWidget(row.delay);

    connect(row.remove, &QToolButton::clicked, this, [this, id] { removeStep(id); });
    connect(row.editor, &ActionEditor::edited, this, [this, id](const KeypadAction& action) {
        QList<MacroStep> next = m_steps;
        for (MacroStep& s : next) {
            if (s.id == id)
                s.action = action;
        }
        // The steps are written even when the action is unchanged, unlike the delay below.
        write(next);
    });
    connect(row.delay, &QDoubleSpinBox::valueChanged, this, [this, id](double value) {
        QList<MacroStep> next = m_steps;
        for (MacroStep& s : next) {
            // The value is clamped to 0..10 s again and written only if the stored value changes,
            // so a box echoing the same value emits nothing.
            if (s.id == id)
                s.delay = qBound(0.0, value, maximumDelay);
        }
        if (next != m_steps)
            write(next);
    });
    return row;
}

void MacroEditor::syncRows()
{
    const QList<QUuid> order = KeyedRows<StepRow>::identifiers(m_steps);
    m_rows.sync(order, m_rowsLayout, [this](const QUuid& id) { return makeRow(id); });
    for (const MacroStep& s : std::as_const(m_steps)) {
        const StepRow& row = m_rows[s.id];
        // Steps are numbered in first-appearance order, so the third distinct identifier is "Step
        // 3". Steps sharing an identifier share a row, and the last of them sets its fields.
        const qsizetype number = order.indexOf(s.id) + 1;
        const QString title = tr("Step %1").arg(number);
        row.title->setText(title);
        row.remove->setAccessibleName(tr("Remove %1").arg(title));
        row.remove->setToolTip(tr("Remove %1").arg(title));
        row.editor->setAccessibleName(title);
        row.editor->setAction(s.action);
        // Blocking signals keeps setValue from firing valueChanged, which would write the steps
        // back and emit edited for a change that came from outside. For the rounding check: a
        // stored 0.14 and a box showing 0.1 both give 1, so the box is left alone; a stored 0.3
        // against 0.1 resets it.
        const QSignalBlocker block(row.delay);
        // The box shows the wait rounded to a tenth.
        if (std::round(row.delay->value() * 10) != std::round(s.delay * 10))
            row.delay->setValue(s.delay);
        row.delay->setPrefix(tr("Then wait "));
        row.delay->setSuffix(tr(" s"));
        row.delay->setAccessibleName(delayText(s.delay));
    }
}

QList<MacroEditor::StepRow> MacroEditor::stepRows() const
{
    return m_rows.inOrder();
}

} // namespace vostrel
