#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <Qt>

#include <optional>

class QLocale;

namespace qv::forms {

// The kinds of editor the program's grids and editors use.
enum class EditorKind {
    Currency,
    Date,
    DateTime,
    Calculator,
    Text,
    ButtonEdit,
    Hyperlink,
    ComboBox,
    Memo,
    Image,
    CheckBox,
    RichText,
    MemoPopup,
    RichTextPopup,
    Link,
    LookupComboBox,
    Toggle,
    SearchButton,
};

// A named editor definition shared by every window: columns and user-defined fields name it
// ("qMoney", "qMail", ...) and take its kind and number format.
struct EditorItem
{
    QString name;
    EditorKind kind;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    int decimals = -1;           // fixed decimals shown; -1: as the value has them
    bool grouped = false;        // thousands separated
    QString suffix;              // " €", " %"
    bool upToDecimals = false;   // "#0.##": decimals shown only as far as the value needs them
};

// Every item, in the order the program defines them.
const QList<EditorItem> &editorItems();
// The item of that name, compared without regard to case; null for any other name.
const EditorItem *findEditorItem(const QString &name);
// "qFloatF", "qMoney", "qMoneyTotal", "qCalcMoney", "qInt", "qPercent2d": the items a number field may name.
bool isNumberItem(const QString &name);

// Money decimals: qMoney takes the configuration's DecimalesMoneda, qMoneyTotal
// DecimalesTotalMoneda (2 when unset).
void setMoneyDecimals(int money, int total);

// A value as the item shows it in a cell or an editor that is not being edited, with the
// separators of the interface language (Spanish: "1.234,50 €", "12,5 %"); a null value shows nothing.
QString formatValue(const EditorItem &item, const QVariant &value);

// A number as a box being edited shows it: every digit it has (a price 0,125 stays 0,125), no
// thousands separators, never an exponent, with the interface language's decimal point.
QString typedNumberText(const QVariant &value);
// A number typed in the notation of `locale` ("1.234,5", "1234,5" or "-0,125" in Spanish,
// "1,234.5" in English) as its exact digits with a point ("1234.5"). A decimal point of the other
// notation is read where no grouping fits ("0.125" in Spanish). Null when the text is no number.
std::optional<QString> readTypedNumber(const QString &text, const QLocale &locale);
// What a number field is given for a typed text, read in the interface language's notation:
// null for an empty text, the exact digits of a number, the text itself when it is no number
// (for the dataset to refuse with its message).
QVariant typedNumberValue(const QString &text);

} // namespace qv::forms
