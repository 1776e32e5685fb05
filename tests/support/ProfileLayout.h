#pragma once

// A compact text form of a profile's pages for table-driven tests:
//
//   "Main: a@0 b@5 | *Media: c@1"
//
// Pages are separated by " | ", a leading '*' marks a folder page, and each
// key is its title, '@' and its position, in array order. Spaces in titles
// are written as '_'. Keys made from text get fresh ids and a typeText action
// carrying their title.

#include "model/KeypadProfile.h"

#include <QStringList>

namespace vostrel::test {

// A key with a fresh id whose tap types its own title.
inline KeypadButton textKey(qint64 position, const QString& title)
{
    KeypadButton key;
    key.id = QUuid::createUuid();
    key.position = position;
    key.title = title;
    key.action = KeypadAction::TypeText{title};
    return key;
}

inline KeypadProfile profileFromLayout(const QString& layout, qint64 columns, qint64 rows)
{
    KeypadProfile profile;
    profile.id = QUuid::createUuid();
    profile.name = QStringLiteral("Test");
    profile.columns = columns;
    profile.rows = rows;
    for (const QString& pageText : layout.split(QStringLiteral(" | "))) {
        KeypadPage page;
        page.id = QUuid::createUuid();
        QString text = pageText;
        page.isFolder = text.startsWith(QLatin1Char('*'));
        if (page.isFolder)
            text.remove(0, 1);
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        Q_ASSERT(colon > 0);
        page.name = text.left(colon);
        const QStringList tokens = text.mid(colon + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString& token : tokens) {
            const qsizetype at = token.lastIndexOf(QLatin1Char('@'));
            Q_ASSERT(at > 0);
            page.buttons.append(
                textKey(token.mid(at + 1).toLongLong(),
                        token.left(at).replace(QLatin1Char('_'), QLatin1Char(' '))));
        }
        profile.pages.append(page);
    }
    return profile;
}

inline QString layoutOf(const KeypadProfile& profile)
{
    QStringList pages;
    for (const KeypadPage& page : profile.pages) {
        QString text =
            (page.isFolder ? QStringLiteral("*") : QString()) + page.name + QLatin1Char(':');
        for (const KeypadButton& key : page.buttons) {
            text += QLatin1Char(' ') +
                    QString(key.title).replace(QLatin1Char(' '), QLatin1Char('_')) +
                    QLatin1Char('@') + QString::number(key.position);
        }
        pages.append(text);
    }
    return pages.join(QStringLiteral(" | "));
}

inline const KeypadPage* pageNamed(const KeypadProfile& profile, const QString& name)
{
    for (const KeypadPage& page : profile.pages) {
        if (page.name == name)
            return &page;
    }
    return nullptr;
}

// The first key with this title, pages in order.
inline const KeypadButton* keyTitled(const KeypadProfile& profile, const QString& title)
{
    for (const KeypadPage& page : profile.pages) {
        for (const KeypadButton& key : page.buttons) {
            if (key.title == title)
                return &key;
        }
    }
    return nullptr;
}

} // namespace vostrel::test
