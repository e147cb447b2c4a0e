#include "forms/base/editoritems.h"

#include "core/services/money.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

#include <cmath>

namespace qv::forms {

namespace {

constexpr Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
constexpr Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;

EditorItem def(const char *name, EditorKind kind, Qt::Alignment alignment = left, int decimals = -1,
               bool grouped = false, const QString &suffix = QString(), bool upToDecimals = false)
{
    return EditorItem{QString::fromLatin1(name), kind, alignment, decimals, grouped, suffix, upToDecimals};
}

QList<EditorItem> &items()
{
    static QList<EditorItem> list = {
        def("qFloat", EditorKind::Currency, right, 6),
        def("qDate", EditorKind::Date),
        def("qCalcMoney", EditorKind::Calculator, left, 4, true, QString(), true),
        def("qText", EditorKind::Text),
        def("qButtonEdit", EditorKind::ButtonEdit),
        def("qInt", EditorKind::Currency, right, 0),
        def("qPercent2d", EditorKind::Currency, right, 2, false, QStringLiteral(" %"), true),
        def("qMoney", EditorKind::Currency, right, 2, true, QStringLiteral(" €")),
        def("qMail", EditorKind::Hyperlink),
        def("qComboBox", EditorKind::ComboBox),
        def("qMoneyTotal", EditorKind::Currency, right, 2, true, QStringLiteral(" €")),
        def("qMemo", EditorKind::Memo),
        def("qImage", EditorKind::Image),
        def("qCheckBox", EditorKind::CheckBox),
        def("qRTF", EditorKind::RichText),
        def("qMemoPopup", EditorKind::MemoPopup),
        def("qRTFPopup", EditorKind::RichTextPopup),
        def("qLink", EditorKind::Link),
        def("qLookupComboBox", EditorKind::LookupComboBox),
        def("qToggle", EditorKind::Toggle),
        def("qFloatF", EditorKind::Currency, right, 2, true),
        def("cxEditRepositoryButtonItemSearch", EditorKind::SearchButton),
        def("qDateTime", EditorKind::DateTime),
    };
    return list;
}

EditorItem *findMutable(const QString &name)
{
    for (EditorItem &item : items())
        if (item.name.compare(name, Qt::CaseInsensitive) == 0)
            return &item;
    return nullptr;
}

QString numberText(const EditorItem &item, double value)
{
    // Grouped in thousands whatever the width, as the number formats do (the Spanish locale
    // leaves four-digit numbers ungrouped).
    // Rounded on the decimal the double stands for, halves away from zero: 2.675 is "2,68",
    // as the amount was computed, though its binary neighbour lies just below.
    const int decimals = item.decimals < 0 ? 6 : item.decimals;
    const QString fixed = QString::number(std::abs(qv::money::roundHalfAway(value, decimals)), 'f', decimals);
    const qsizetype point = fixed.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? fixed : fixed.left(point);
    QString fraction = point < 0 ? QString() : fixed.mid(point + 1);
    if (item.grouped)
        for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
            whole.insert(at, QLatin1Char('.'));
    if (item.upToDecimals)
        while (fraction.endsWith(QLatin1Char('0')))
            fraction.chop(1);
    const QString text = fraction.isEmpty() ? whole : whole + QLatin1Char(',') + fraction;
    // "-0,00" is shown as "0,00".
    const bool negative = value < 0 && fixed.contains(QRegularExpression(QStringLiteral("[1-9]")));
    return (negative ? QStringLiteral("-") : QString()) + text + item.suffix;
}

} // namespace

const QList<EditorItem> &editorItems()
{
    return items();
}

const EditorItem *findEditorItem(const QString &name)
{
    return findMutable(name);
}

bool isNumberItem(const QString &name)
{
    static const QStringList names = {QStringLiteral("qFloatF"),    QStringLiteral("qMoney"),
                                      QStringLiteral("qMoneyTotal"), QStringLiteral("qCalcMoney"),
                                      QStringLiteral("qInt"),        QStringLiteral("qPercent2d")};
    return names.contains(name, Qt::CaseInsensitive);
}

void setMoneyDecimals(int money, int total)
{
    findMutable(QStringLiteral("qMoney"))->decimals = money < 0 ? 2 : money;
    findMutable(QStringLiteral("qMoneyTotal"))->decimals = total < 0 ? 2 : total;
}

QString formatValue(const EditorItem &item, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (item.kind) {
    case EditorKind::Currency:
    case EditorKind::Calculator: {
        bool ok = false;
        const double number = value.toDouble(&ok);
        return ok ? numberText(item, number) : value.toString();
    }
    case EditorKind::Date:
        return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case EditorKind::DateTime:
        return value.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    default:
        return value.toString();
    }
}

} // namespace qv::forms
