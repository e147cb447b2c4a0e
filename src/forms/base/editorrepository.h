#pragma once

#include <QColor>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>

class QComboBox;
class QLabel;
class QPainter;
class QTimer;

namespace qv::data {
class Query;
}

namespace qv::forms {

class DBLookupComboBox;

// The shared editor handlers of the data module: the type-ahead searches of combos, run 750 ms
// after the last keystroke. One instance lives under the data module ("EditorRepository").
//
// A plain combo's type-ahead is its "what's this" text, a comma-separated list with "SQL" (the
// statement; every parameter gets "%" + typed text + "%") and "KeyFrom" (the column whose values
// fill the drop-down). A lookup combo searches its own list dataset the same way.
class EditorRepository : public QObject
{
    Q_OBJECT
public:
    explicit EditorRepository(QObject *parent = nullptr);
    // The data module's instance, created on first use.
    static EditorRepository &instance();

    QTimer *TimerComboEdit = nullptr;
    QTimer *TimerLookupCombo = nullptr;
    qv::data::Query *QueryCombo = nullptr;

    // Lets the combo search as the user types: each change restarts the timer for this combo.
    void watchTypeAhead(QComboBox *combo);
    void qComboBoxPropertiesChange(QComboBox *combo);
    void qLookupComboBoxPropertiesChange(DBLookupComboBox *combo);
    // The same delay for a search of a window's own (a line edit offering matches): `search` runs
    // when the user stops typing, unless another field is typed in first or `requester` is gone.
    void startSearch(QObject *requester, std::function<void()> search);
    void TimerComboEditTimer();
    void TimerLookupComboTimer();

private:
    void searchPlainCombo(QComboBox *combo);
    void searchLookupCombo(DBLookupComboBox *combo, bool onlyWhenOpen);

    QPointer<QComboBox> m_comboEdit;
    QPointer<QObject> m_searchRequester;
    std::function<void()> m_search;
    QPointer<DBLookupComboBox> m_lookupCombo;
};

// The box a number cell is edited in: it shows every digit the value has in the interface
// language's notation ("0,125", "12345,678", "1000000") and takes only what can make a number.
// Left as it was shown, it gives nothing back, so opening and closing a cell changes nothing.
class NumberCellEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit NumberCellEdit(QWidget *parent = nullptr);
    void showValue(const QVariant &value);
    // Whether the user changed the text shown.
    bool isChanged() const { return text() != m_shown; }

private:
    QString m_shown;
};

// The cell painting of every list grid: the focused cell in blue while the grid has the focus,
// the whole focused row in grey with black text while it has not. Columns of a named editor
// item show their values in its format. Number cells of a dataset grid edit in a NumberCellEdit.
class FocusCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static const QColor focusedCell;   // 126, 181, 237
    static const QColor focusedRow;    // 225, 225, 225

    explicit FocusCellDelegate(QObject *parent = nullptr, const QString &itemName = QString());
    QString itemName() const { return m_item; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

public:
    // The background a cell gets (invalid: the grid's own).
    static QColor background(bool cellFocused, bool rowFocused, bool gridHasFocus);

private:
    QString m_item;
};

// A grid column whose values are chosen among fixed choices (a fixed list, a lookup's rows, colours):
// the cell shows the choice's text (and colour) for the stored value, the editor is a combo of
// the choices, restricted to them.
class ChoiceDelegate : public FocusCellDelegate
{
    Q_OBJECT
public:
    struct Choice
    {
        QVariant value;
        QString text;
        QColor colour;   // invalid: none
    };
    ChoiceDelegate(const QList<Choice> &choices, QObject *parent = nullptr);
    const QList<Choice> &choices() const { return m_choices; }
    // The text a stored value shows: its choice's, or the value itself.
    QString textFor(const QVariant &value) const;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    QList<Choice> m_choices;
};

// "RRGGBB,description" lines as colour choices (the value red + green × 256 + blue × 65,536);
// lines without a colour are left out.
QList<ChoiceDelegate::Choice> colourChoices(const QString &lines);

// A horizontal gradient over `rect`: each pixel column's colour is the start colour plus the
// column index times the difference divided by the width, rounded.
void qDegrade(QPainter &painter, const QRect &rect, const QColor &from, const QColor &to);

// A stored picture into an image control (a window's logo or background): when the blob is not
// null and not empty it is loaded and the control shown. True when a picture is shown; a blob
// that is no picture leaves the control blank, a null or empty one leaves it as it was.
bool qBlob2Canvas(const QVariant &blob, QLabel *img);

} // namespace qv::forms
