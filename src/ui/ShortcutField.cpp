/*
 * Edits a shortcut name in a line edit and, once the list of available shortcuts has loaded,
 * offers them in a combo box that shows only while that list is non-empty. Showing the field
 * starts m_program with the argument "list" unless a run is already going. Its standard output is
 * collected into m_output, and finishLoad() parses it into m_available, drops the process and
 * emits listLoaded(). The line edit and the picker both go through m_name, and updatePicker()
 * keeps the picker's rows and selection in step with it.
 */
#include "ui/ShortcutField.h"

#include "ui/FormText.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStringDecoder>

#include <algorithm>

namespace vostrel {

ShortcutField::ShortcutField(const QString& program, QWidget* parent)
    : QWidget(parent), m_program(program)
{
    auto* layout = new QFormLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setRowWrapPolicy(QFormLayout::WrapLongRows);
    m_field = new QLineEdit(this);
    m_field->setAccessibleName(tr("Shortcut name"));
    m_field->setPlaceholderText(tr("Shortcut name"));
    layout->addRow(tr("Shortcut name"), m_field);
    m_picker = new QComboBox(this);
    m_picker->setAccessibleName(tr("Shortcuts"));
    layout->addRow(tr("Shortcuts"), m_picker);
    // Hidden until a non-empty list arrives.
    layout->setRowVisible(m_picker, false);
    m_help = FormText::caption(tr("Name of a shortcut from the Shortcuts app."), this);
    layout->addRow(m_help);

    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_name = text;
        updatePicker();
        Q_EMIT nameEdited(text);
    });
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        const QString chosen = m_picker->itemData(index).toString();
        // Choosing the name already held emits nothing.
        if (chosen == m_name)
            return;
        setName(chosen);
        Q_EMIT nameEdited(chosen);
    });
}

ShortcutField::~ShortcutField()
{
    // A list still loading ends with the field; nothing of it arrives.
    if (m_process) {
        // Disconnecting first means no signal from the process reaches this field's handlers while
        // it is deleted.
        m_process->disconnect(this);
        delete m_process;
    }
}

void ShortcutField::setName(const QString& name)
{
    m_name = name;
    if (m_field->text() != name)
        m_field->setText(name);
    updatePicker();
}

QString ShortcutField::name() const
{
    return m_name;
}

void ShortcutField::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each show reloads the list, so shortcuts added in the meantime appear; load() starts no
    // second run while one is going.
    load();
}

void ShortcutField::load()
{
    if (m_process)
        return;
    m_output.clear();
    if (!QFileInfo(m_program).isExecutable()) {
        // Nothing to start (no Shortcuts here): an empty list at once.
        m_available.clear();
        updatePicker();
        Q_EMIT listLoaded();
        return;
    }
    m_process = new QProcess(this);
    m_process->setProgram(m_program);
    m_process->setArguments({QStringLiteral("list")});
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setStandardErrorFile(QProcess::nullDevice());
    m_process->setStandardInputFile(QProcess::nullDevice());
    connect(m_process, &QProcess::readyReadStandardOutput, this, [this] {
        m_output += m_process->readAllStandardOutput();
        // Output above maxOutputBytes is discarded and the process killed.
        if (m_output.size() > maxOutputBytes) {
            m_output.clear();
            m_process->kill();
        }
    });
    connect(m_process, &QProcess::finished, this, [this] {
        m_output += m_process->readAllStandardOutput();
        finishLoad(m_output.size() <= maxOutputBytes);
    });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Only a failure to start ends the load here; other errors are left to the finished
        // handler.
        if (error == QProcess::FailedToStart)
            finishLoad(false);
    });
    m_process->start();
}

void ShortcutField::finishLoad(bool succeeded)
{
    // Returns at once when no run is active, so a second call for the same run changes nothing.
    if (!m_process)
        return;
    // deleteLater() is used because this runs inside one of the process's own signal handlers.
    m_process->deleteLater();
    m_process = nullptr;
    m_available = succeeded ? parseShortcutNames(m_output) : QStringList();
    m_output.clear();
    updatePicker();
    Q_EMIT listLoaded();
}

QStringList ShortcutField::parseShortcutNames(const QByteArray& output)
{
    QStringDecoder decode(QStringDecoder::Utf8);
    const QString text = decode(output);
    QStringList names;
    QString piece;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A line feed after a carriage return belongs to one character with
        // it and ends no line.
        if (c == u'\n' && !(i > 0 && text.at(i - 1) == u'\r')) {
            if (!piece.isEmpty())
                names << piece;
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.isEmpty())
        names << piece;
    // Orders by Unicode code points after NFC normalization, so letter case matters and "Z" sorts
    // before "a"; stable_sort keeps equal names in output order.
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const QList<uint> x = a.normalized(QString::NormalizationForm_C).toUcs4();
        const QList<uint> y = b.normalized(QString::NormalizationForm_C).toUcs4();
        return std::lexicographical_compare(x.cbegin(), x.cend(), y.cbegin(), y.cend());
    });
    return names;
}

void ShortcutField::updatePicker()
{
    auto* layout = static_cast<QFormLayout*>(this->layout());
    layout->setRowVisible(m_picker, !m_available.isEmpty());
    if (m_available.isEmpty())
        return;
    QStringList rows;
    QList<QString> tags;
    // A row of its own for a name the list lacks, so the picker shows it.
    if (!m_available.contains(m_name)) {
        // A placeholder label stands for an empty name, while its tag stays empty so the selection
        // below still finds it.
        rows << (m_name.isEmpty() ? QStringLiteral("\u2013") : m_name);
        tags << m_name;
    }
    for (const QString& name : std::as_const(m_available)) {
        rows << name;
        tags << name;
    }
    // Rebuilds only when a text or tag differs, so an unchanged list is not cleared and refilled.
    bool same = m_picker->count() == rows.size();
    for (int i = 0; same && i < rows.size(); ++i)
        same = m_picker->itemText(i) == rows[i] && m_picker->itemData(i).toString() == tags[i];
    if (!same) {
        const QSignalBlocker block(m_picker);
        m_picker->clear();
        for (int i = 0; i < rows.size(); ++i)
            m_picker->addItem(rows[i], tags[i]);
    }
    const QSignalBlocker block(m_picker);
    // tags always holds m_name here, from the list or from the extra first row, so the index is
    // never -1.
    m_picker->setCurrentIndex(int(tags.indexOf(m_name)));
}

} // namespace vostrel
