#pragma once

// The form of a macro action: one row per step ("Step N", a remove button,
// the step's own action editor without the Macro kind, and the wait after
// it, 0 to 10 seconds in steps of 0.1), then "Add Step". Rows follow the
// steps by identifier: an edit changes the row in place.

#include "model/KeypadProfile.h"
#include "ui/KeyedRows.h"

#include <QHash>
#include <QUuid>
#include <QWidget>

class QDoubleSpinBox;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace vostrel {

class ActionEditor;
class ProfileStore;
struct EditorServices;

class MacroEditor final : public QWidget
{
    Q_OBJECT

public:
    static constexpr double maximumDelay = 10;
    static constexpr double delayStep = 0.1;

    MacroEditor(ProfileStore& store, const EditorServices& services, QWidget* parent = nullptr);

    void setSteps(const QList<MacroStep>& steps);
    const QList<MacroStep>& steps() const { return m_steps; }
    void setPages(const QList<KeypadPage>& pages);

    void addStep();
    void removeStep(const QUuid& id);

    // "Then wait 0.1 s", the number with one fraction digit in the locale.
    static QString delayText(double delay, const QLocale& locale = QLocale());

    struct StepRow
    {
        QWidget* row = nullptr;
        QLabel* title = nullptr;
        QToolButton* remove = nullptr;
        ActionEditor* editor = nullptr;
        QDoubleSpinBox* delay = nullptr;
    };
    QList<StepRow> stepRows() const;
    QToolButton* addStepButton() const { return m_addStep; }

Q_SIGNALS:
    void edited(const QList<vostrel::MacroStep>& steps);

private:
    void write(const QList<MacroStep>& steps);
    void syncRows();
    StepRow makeRow(const QUuid& id);

    ProfileStore& m_store;
    const EditorServices& m_services;
    QList<MacroStep> m_steps;
    QList<KeypadPage> m_pages;
    QVBoxLayout* m_rowsLayout = nullptr;
    KeyedRows<StepRow> m_rows;
    QToolButton* m_addStep = nullptr;
};

} // namespace vostrel
