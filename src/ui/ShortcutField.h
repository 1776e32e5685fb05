#pragma once

// The name of the shortcut a "Run Shortcut" action runs: typed in a field,
// or picked from the names the shortcuts program lists ("list", one name a
// line). The list is read each time the field comes into view; while it is
// empty (the program is missing, failed or listed nothing) the picker is
// hidden.

#include <QProcess>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;

namespace vostrel {

class ShortcutField final : public QWidget
{
    Q_OBJECT

public:
    // Output beyond this is not read: the list counts as failed.
    static constexpr qsizetype maxOutputBytes = 4 * 1024 * 1024;

    explicit ShortcutField(const QString& program, QWidget* parent = nullptr);
    ~ShortcutField() override;

    void setName(const QString& name);
    QString name() const;

    // The names listed, sorted.
    const QStringList& available() const { return m_available; }
    // The names of the program's output: one a line feed, blank pieces left
    // out, a carriage return before a line feed kept in the name; sorted by
    // code point of their composed form, capitals first.
    static QStringList parseShortcutNames(const QByteArray& output);

    QLineEdit* nameField() const { return m_field; }
    QComboBox* picker() const { return m_picker; }

Q_SIGNALS:
    void nameEdited(const QString& name);
    // A list finished loading (also an empty one).
    void listLoaded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void load();
    void finishLoad(bool succeeded);
    void updatePicker();

    QString m_program;
    QString m_name;
    QStringList m_available;
    QLineEdit* m_field = nullptr;
    QComboBox* m_picker = nullptr;
    QLabel* m_help = nullptr;
    QProcess* m_process = nullptr;
    QByteArray m_output;
};

} // namespace vostrel
