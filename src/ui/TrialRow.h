#pragma once

// The row of a trial run ("Run Now", "Send Now"): the button, a Stop button
// where the run can be stopped, a busy mark while it runs, and its outcome:
// green with a check mark, or the error text in orange (at most 3 lines,
// selectable).

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace vostrel {

class TrialRow final : public QWidget
{
    Q_OBJECT

public:
    TrialRow(const QString& title, const QString& symbolName, bool stoppable,
             QWidget* parent = nullptr);

    QPushButton* button() const { return m_button; }
    // Null unless the row is stoppable.
    QPushButton* stopButton() const { return m_stop; }
    QLabel* resultLabel() const { return m_result; }

    // The button is enabled only when the input is not blank and nothing runs.
    void setInputBlank(bool blank);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

    void showSuccess(const QString& text);
    void showFailure(const QString& text);
    void clearResult();

    // The outcome shown: none, success or failure, and its text.
    enum class Outcome
    {
        none,
        success,
        failure
    };
    Outcome outcome() const { return m_outcome; }
    QString resultText() const;

Q_SIGNALS:
    void triggered();
    void stopRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateButton();
    void updateIcons();

    QPushButton* m_button = nullptr;
    QPushButton* m_stop = nullptr;
    QProgressBar* m_busyMark = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_result = nullptr;
    QString m_symbolName;
    bool m_blank = false;
    bool m_busy = false;
    Outcome m_outcome = Outcome::none;
};

} // namespace vostrel
