/*
 * Helpers that find the data module and the main window, read the text lists of fields and
 * name=value settings, and convert amounts and dates in Spanish notation. The list functions
 * chain: fieldListLines cuts a text into trimmed lines, which hasLine and fieldsOfTable then
 * search, while commaTextValues runs splitCommaText and yields the pairs commaTextValue looks
 * through. A missing name or an unreadable date comes back empty or invalid, with no error raised.
 */
#include "forms/base/formhelpers.h"

#include "core/datamodulemain.h"
#include "platform/data/dataset.h"

#include <QApplication>
#include <QWidget>

#include <cmath>

namespace qv::forms {

TDataModuleMain &dm()
{
    // The data module must exist before this is called, since a reference cannot stand for a
    // missing one.
    return *TDataModuleMain::instance();
}

QString className(const QObject *window)
{
    const QString name = QString::fromLatin1(window->metaObject()->className());
    // Without a colon lastIndexOf gives -1, so the cut starts at 0 and keeps the whole name.
    return name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
}

QWidget *mainWindow()
{
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (QWidget *w : tops)
        if (w->objectName() == QLatin1String("FormMain"))
            return w;
    return nullptr;
}

QString tablePrefix(const qv::data::DataSet &dataSet)
{
    if (dataSet.fieldCount() == 0)
        return QStringLiteral(".");
    QString name = dataSet.field(0)->fieldName();
    // Looked for anywhere in the name and in capitals only; just the first one goes, so
    // "ID_A_ID_B" gives "A_ID_B.".
    const qsizetype at = name.indexOf(QLatin1String("ID_"));
    if (at >= 0)
        name.remove(at, 3);
    return name + QLatin1Char('.');
}

QStringList fieldListLines(const QString &text)
{
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines << trimmed;
    }
    return lines;
}

bool hasLine(const QStringList &lines, const QString &line)
{
    return lines.contains(line, Qt::CaseInsensitive);
}

QStringList fieldsOfTable(const QStringList &lines, const QString &table)
{
    const QString prefix = table + QLatin1Char('.');
    QStringList fields;
    for (const QString &line : lines)
        if (line.startsWith(prefix, Qt::CaseInsensitive))
            fields << line.mid(prefix.size());
    return fields;
}

QStringList splitCommaText(const QString &text)
{
    QStringList parts;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"')) {
            // Only inside quotes is a doubled quote a literal one; the extra ++i skips its second
            // half, so "a""b" in quotes reads a"b.
            if (quoted && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                current += c;
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (c == QLatin1Char(',') && !quoted) {
            parts << current;
            current.clear();
        } else {
            current += c;
        }
    }
    // Keeps an empty last part after a comma ("a," gives "a" and ""), while an empty text gives no
    // parts at all.
    if (!current.isEmpty() || !parts.isEmpty())
        parts << current;
    return parts;
}

QList<QPair<QString, QString>> commaTextValues(const QString &text)
{
    QList<QPair<QString, QString>> pairs;
    for (const QString &part : splitCommaText(text)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        // Cut at the first "=" only and trimmed only on the name's side: "a =b=c" gives "a" and
        // "b=c".
        pairs.append({(eq < 0 ? part : part.left(eq)).trimmed(), eq < 0 ? QString() : part.mid(eq + 1)});
    }
    return pairs;
}

QString commaTextValue(const QList<QPair<QString, QString>> &pairs, const QString &name)
{
    // When a name is repeated, the first pair wins.
    for (const auto &[key, value] : pairs)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

QString euroText(double amount)
{
    // Grouped in thousands whatever the width, as "#,##0.00" does.
    const QString fixed = QString::number(std::abs(amount), 'f', 2);
    QString whole = fixed.left(fixed.size() - 3);
    // Points go in from the right so the positions still to come stay true: "1234567" becomes
    // "1234.567" at 4, then "1.234.567" at 1.
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
        whole.insert(at, QLatin1Char('.'));
    // An amount that rounds to zero, such as -0.001, gets no minus sign.
    const bool negative = amount < 0 && fixed != QLatin1String("0.00");
    return (negative ? QStringLiteral("-") : QString()) + whole + QLatin1Char(',') + fixed.right(2) + QStringLiteral(" €");
}

QDate typedDate(const QString &text)
{
    const QString t = text.trimmed();
    for (const QLatin1String format : {QLatin1String("d/M/yyyy"), QLatin1String("d-M-yyyy"), QLatin1String("d.M.yyyy")}) {
        const QDate d = QDate::fromString(t, format);
        if (d.isValid())
            return d;
    }
    // Qt reads a two-digit year as 19yy, so 31/12/24 parses as 1924 and the added century makes it
    // 2024.
    const QDate shortYear = QDate::fromString(t, QLatin1String("d/M/yy"));
    return shortYear.isValid() ? shortYear.addYears(100) : QDate(); // two digits are this century
}

} // namespace qv::forms
