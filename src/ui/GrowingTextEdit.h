#pragma once

// A multi-line text field that grows with its text between a least and a
// most number of lines, then scrolls. Text set from outside replaces the
// field's text only when it differs, so the caret and focus stay where the
// user left them; textEdited() reports the user's own edits only.

#include <QPlainTextEdit>

namespace vostrel {

class GrowingTextEdit final : public QPlainTextEdit
{
    Q_OBJECT

public:
    GrowingTextEdit(int minimumLines, int maximumLines, QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    void setText(const QString& text);
    // Shown while the field is empty.
    void setPrompt(const QString& prompt) { setPlaceholderText(prompt); }
    void setMonospaced(bool monospaced);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void textEdited(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateHeight();
    int heightForLines(int lines) const;

    int m_minimumLines;
    int m_maximumLines;
    bool m_setting = false;
};

} // namespace vostrel
