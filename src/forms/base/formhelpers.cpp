#include "forms/base/formhelpers.h"

#include "core/datamodulemain.h"
#include "platform/data/dataset.h"

#include <QApplication>
#include <QWidget>

#include <cmath>

namespace qv::forms {

TDataModuleMain &dm()
{
    return *TDataModuleMain::instance();
}

QString className(const QObject *window)
{
    const QString name = QString::fromLatin1(window->metaObject()->className());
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

QString euroText(double amount)
{
    // Grouped in thousands whatever the width, as "#,##0.00" does.
    const QString fixed = QString::number(std::abs(amount), 'f', 2);
    QString whole = fixed.left(fixed.size() - 3);
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
        whole.insert(at, QLatin1Char('.'));
    const bool negative = amount < 0 && fixed != QLatin1String("0.00");
    return (negative ? QStringLiteral("-") : QString()) + whole + QLatin1Char(',') + fixed.right(2) + QStringLiteral(" €");
}

} // namespace qv::forms
