/*
 * Turns values into text and typed text into values, using one table of named editor formats.
 * formatValue looks at an entry's kind and sends numbers through numberText, which rounds, groups
 * and adds the unit. Editing takes another path: typedNumberText writes the digits without
 * grouping, and typedNumberValue reads the typed text back through readTypedNumber into digits
 * with a point. Both paths ask for the applied interface locale at each call. setMoneyDecimals
 * changes the shared table in place, so later formatting with its entries follows the new widths.
 */
#include "forms/base/editoritems.h"

#include "core/localizer.h"
#include "core/services/money.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace qv::forms {

namespace {

constexpr Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
constexpr Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;

// The -1 default stays on entries whose kind formatValue does not send to numberText; the Currency
// and Calculator entries below each give their own width.
EditorItem def(const char *name, EditorKind kind, Qt::Alignment alignment = left, int decimals = -1,
               bool grouped = false, const QString &suffix = QString(), bool upToDecimals = false)
{
    return EditorItem{QString::fromLatin1(name), kind, alignment, decimals, grouped, suffix, upToDecimals};
}

// Built on the first call and shared from then on. Nothing here adds or removes entries, and only
// decimals is written afterwards, by setMoneyDecimals.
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
    // leaves four-digit numbers ungrouped), with the interface language's separators.
    // Rounded on the decimal the double stands for, halves away from zero: 2.675 is "2,68",
    // as the amount was computed, though its binary neighbour lies just below.
    const int decimals = item.decimals < 0 ? 6 : item.decimals;
    // The sign is dropped here and put back at the end, because grouping would count it as a
    // digit: "-123" would get a separator after the minus.
    const QString fixed = QString::number(std::abs(qv::money::roundHalfAway(value, decimals)), 'f', decimals);
    const qsizetype point = fixed.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? fixed : fixed.left(point);
    QString fraction = point < 0 ? QString() : fixed.mid(point + 1);
    const QLocale locale = qv::core::appliedInterfaceLocale();
    // Works from right to left so that an insertion does not move the places still to come:
    // 1234567 is split at 4, then at 1, giving "1.234.567" in Spanish.
    if (item.grouped)
        for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
            whole.insert(at, locale.groupSeparator());
    // With two decimals, 12.5 has the fraction "50", cut to "5"; 12 has "00", cut to nothing, and
    // then the decimal point is left out too.
    if (item.upToDecimals)
        while (fraction.endsWith(QLatin1Char('0')))
            fraction.chop(1);
    const QString text = fraction.isEmpty() ? whole : whole + locale.decimalPoint() + fraction;
    // "-0,00" is shown as "0,00".
    const bool negative = value < 0 && fixed.contains(QRegularExpression(QStringLiteral("[1-9]")));
    return (negative ? locale.negativeSign() : QString()) + text + item.suffix;
}

bool isSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QChar(0x00A0) || c == QChar(0x202F);
}

// Digits split by `separator` in threes after a first group of one to three that does not
// start with 0 ("1.234.567"); the digits alone when so, empty when not.
QString ungrouped(const QString &whole, const QString &separator)
{
    const QStringList groups = whole.split(separator);
    static const QRegularExpression first(QStringLiteral("^[1-9][0-9]{0,2}$"));
    static const QRegularExpression three(QStringLiteral("^[0-9]{3}$"));
    // Text without a separator also comes back empty, so callers look for the separator first.
    if (groups.size() < 2 || !first.match(groups.first()).hasMatch())
        return {};
    for (qsizetype i = 1; i < groups.size(); ++i)
        if (!three.match(groups.at(i)).hasMatch())
            return {};
    return groups.join(QString());
}

} // namespace

QString typedNumberText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    QString plain;
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
        // Exact digits as the database gave them.
        plain = value.toString().trimmed();
        // Only a test, made with the point that stored digits use. Text that is no number goes
        // back without its separators being changed.
        if (!readTypedNumber(plain, QLocale::c()))
            return plain;
    } else if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        // Shortest digits that read back as the same double, never an exponent.
        plain = QString::number(value.toDouble(), 'f', QLocale::FloatingPointShortest);
    } else {
        bool ok = false;
        const qlonglong whole = value.toLongLong(&ok);
        plain = ok ? QString::number(whole) : value.toString();
    }
    // In Spanish -0.125 becomes "-0,125", which readTypedNumber turns back into "-0.125" under the
    // same locale.
    const QLocale locale = qv::core::appliedInterfaceLocale();
    if (plain.startsWith(QLatin1Char('-')))
        plain.replace(0, 1, locale.negativeSign());
    return plain.replace(QLatin1Char('.'), locale.decimalPoint());
}

// Strips the unit and the sign, splits at the decimal point, checks the grouping and rebuilds the
// number from its digits. It stays in text and never passes through a double, so long amounts and
// trailing zeros survive: "1.234,50" gives "1234.50" in Spanish.
std::optional<QString> readTypedNumber(const QString &typed, const QLocale &locale)
{
    QString text = typed.trimmed();
    // A pasted amount may carry its unit.
    while (!text.isEmpty() && (text.endsWith(QChar(0x20AC)) || text.endsWith(QLatin1Char('%')) || isSpace(text.back())))
        text.chop(1);
    bool negative = false;
    // A locale's minus can be a character other than the hyphen, such as U+2212, so both are
    // accepted.
    if (text.startsWith(locale.negativeSign()) || text.startsWith(QLatin1Char('-'))) {
        negative = true;
        text.remove(0, text.startsWith(locale.negativeSign()) ? locale.negativeSign().size() : 1);
    } else if (text.startsWith(QLatin1Char('+'))) {
        text.remove(0, 1);
    }
    QString group = locale.groupSeparator();
    // Where the locale groups with a space, the plain, no-break and narrow no-break spaces count
    // as one, since the typed space may not be the locale's own.
    if (group.size() == 1 && isSpace(group.front())) {
        for (QChar &c : text)
            if (isSpace(c))
                c = QLatin1Char(' ');
        group = QStringLiteral(" ");
    }
    QString point = locale.decimalPoint();
    QString whole = text;
    QString fraction;
    // The last decimal point splits the number. An earlier one stays in the whole part and fails
    // the digit check, so "1,2,3" is refused in Spanish.
    if (const qsizetype at = text.lastIndexOf(point); at >= 0) {
        whole = text.left(at);
        fraction = text.mid(at + point.size());
    } else if (!group.isEmpty() && text.contains(group) && ungrouped(text, group).isEmpty()
               && text.count(group) == 1 && (group == QLatin1String(".") || group == QLatin1String(","))) {
        // "0.125" or "1.5" typed in Spanish, "1,5" in English: no grouping reads so, the other
        // notation's decimal point does.
        const qsizetype cut = text.indexOf(group);
        // In Spanish "1.5" is cut into 1 and 5. "1.234" is valid grouping and does not get here;
        // "1.234.5" has two separators and is refused below.
        whole = text.left(cut);
        fraction = text.mid(cut + 1);
    }
    if (!group.isEmpty() && whole.contains(group)) {
        whole = ungrouped(whole, group);
        if (whole.isEmpty())
            return std::nullopt;
    }
    static const QRegularExpression digits(QStringLiteral("^[0-9]*$"));
    // Either part may be empty, but not both: ",5" gives "0.5" and "5," gives "5" in Spanish,
    // while a lone sign or decimal point is refused.
    if (!digits.match(whole).hasMatch() || !digits.match(fraction).hasMatch() || (whole.isEmpty() && fraction.isEmpty()))
        return std::nullopt;
    QString out = whole.isEmpty() ? QStringLiteral("0") : whole;
    if (!fraction.isEmpty())
        out += QLatin1Char('.') + fraction;
    // A zero loses its minus, so "-0,00" gives "0.00".
    if (negative && out.contains(QRegularExpression(QStringLiteral("[1-9]"))))
        out.prepend(QLatin1Char('-'));
    return out;
}

QVariant typedNumberValue(const QString &text)
{
    if (text.trimmed().isEmpty())
        return {};
    const std::optional<QString> digits = readTypedNumber(text, qv::core::appliedInterfaceLocale());
    // The digits are handed on as a string because a double cannot hold every decimal amount
    // exactly.
    return digits ? QVariant(*digits) : QVariant(text);
}

const QList<EditorItem> &editorItems()
{
    return items();
}

const EditorItem *findEditorItem(const QString &name)
{
    return findMutable(name);
}

// Narrower than the Currency and Calculator entries of the table: qFloat is formatted as a number
// but is not listed. A new number entry has to be added here by hand as well.
bool isNumberItem(const QString &name)
{
    static const QStringList names = {QStringLiteral("qFloatF"),    QStringLiteral("qMoney"),
                                      QStringLiteral("qMoneyTotal"), QStringLiteral("qCalcMoney"),
                                      QStringLiteral("qInt"),        QStringLiteral("qPercent2d")};
    return names.contains(name, Qt::CaseInsensitive);
}

// A negative argument means unset and must not reach the table, where numberText would take it as
// six decimals. The lookups count on both names being in the table.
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
        // Content that does not convert to a number is shown as it is, not as 0.
        return ok ? numberText(item, number) : value.toString();
    }
    case EditorKind::Date:
        // A value that is no date converts to an invalid QDate, whose text is empty.
        return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case EditorKind::DateTime:
        return value.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    default:
        return value.toString();
    }
}

} // namespace qv::forms
