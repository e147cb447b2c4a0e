#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <Qt>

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

// A value as the item shows it in a cell or an editor that is not being edited, in Spanish
// notation ("1.234,50 €", "12,5 %"); a null value shows nothing.
QString formatValue(const EditorItem &item, const QVariant &value);

} // namespace qv::forms
