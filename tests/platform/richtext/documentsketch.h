#pragma once

#include <QColor>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

// A compact picture of a document's text and formatting for comparisons: one line per
// paragraph, "^C "/"^R "/"^J " for centred, right and justified, "• " and "# " for bulleted and
// numbered; "*bold*", "/italic/", "_underline_", "~struck~", "{#rrggbb:coloured}",
// "[#rrggbb:highlighted]"; tab and line break as "\t" and "\n" text; fonts and sizes left out.
inline QString sketch(const QTextDocument &document)
{
    QStringList lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QString line;
        const Qt::Alignment align = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
        if (align & Qt::AlignHCenter)
            line += QLatin1String("^C ");
        else if (align & Qt::AlignRight)
            line += QLatin1String("^R ");
        else if (align & Qt::AlignJustify)
            line += QLatin1String("^J ");
        if (const QTextList *list = block.textList())
            line += list->format().style() == QTextListFormat::ListDecimal ? QStringLiteral("# ") : QStringLiteral("• ");
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            QString text = it.fragment().text();
            text.replace(u'\t', QLatin1String("\\t")).replace(QChar::LineSeparator, QLatin1String("\\n"));
            if (f.fontStrikeOut())
                text = u'~' + text + u'~';
            if (f.fontUnderline())
                text = u'_' + text + u'_';
            if (f.fontItalic())
                text = u'/' + text + u'/';
            if (f.fontWeight() > QFont::Medium)
                text = u'*' + text + u'*';
            if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
                text = u'{' + f.foreground().color().name() + u':' + text + u'}';
            if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
                text = u'[' + f.background().color().name() + u':' + text + u']';
            line += text;
        }
        lines.append(line);
    }
    return lines.join(u'\n');
}
