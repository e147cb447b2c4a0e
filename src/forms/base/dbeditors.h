#pragma once

#include "forms/base/dbcontrols.h"
#include "forms/base/editoritems.h"
#include "platform/barcode/barcode.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextEdit>

namespace qv::data {
class DataSet;
}

namespace qv::forms {

// A number bound to a field, shown in its editor item's format ("1.234,50 €") and edited plainly.
class DBNumberEdit : public DBEdit
{
    Q_OBJECT
public:
    explicit DBNumberEdit(const QString &itemName, QWidget *parent = nullptr);
    QString itemName() const { return m_item; }

protected:
    void showValue() override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QString m_item;
};

// A date, or date and time ("qDateTime"), bound to a field and typed as "31/12/2024".
class DBDateEdit : public DBEdit
{
    Q_OBJECT
public:
    explicit DBDateEdit(bool withTime, QWidget *parent = nullptr);
    bool withTime() const { return m_withTime; }

private:
    bool m_withTime;
};

// A web address or file bound to a field: double click opens it (OpenLink), the button picks a file.
class DBLinkEdit : public DBEdit
{
    Q_OBJECT
public:
    explicit DBLinkEdit(QWidget *parent = nullptr);
    // Button 1 of the item: the chosen file becomes the field's value.
    void OnLinkButtonClick();
    // The drop-down: a safe browser (qv::web::SafeWebPage) under the editor that shows
    // "about:blank" and then the field's web address, or its file once the user agrees.
    // Refused schemes are not shown.
    void showPopup();
    // The popup's browser (a QWebEngineView), made on the first drop-down; nullptr before.
    QWidget *popupBrowser() const { return m_browser; }

signals:
    // The shown value changed (a scroll, an edit): the picture browser of the field follows it.
    void linkChanged(const QString &text);

protected:
    void showValue() override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QWidget *m_popup = nullptr;
    QWidget *m_browser = nullptr;
};

// An e-mail address bound to a field: double click writes to it (OpenMail).
class DBMailEdit : public DBEdit
{
    Q_OBJECT
public:
    explicit DBMailEdit(QWidget *parent = nullptr);

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};

// A switch for a Boolean field.
class DBToggle : public DBCheckBox
{
    Q_OBJECT
public:
    explicit DBToggle(QWidget *parent = nullptr);
};

// Plain text over several lines; line breaks are kept as typed.
class DBMemo : public QPlainTextEdit, public DataBinding
{
    Q_OBJECT
public:
    explicit DBMemo(QWidget *parent = nullptr);

signals:
    // The user left the control (the place for checks that run on leaving a field).
    void editingFinished();

protected:
    void showValue() override;
    void focusOutEvent(QFocusEvent *event) override;
};

// Rich text kept as RTF in a text field, written back as it changes. In plain mode the column
// holds plain text, and RTF stored before is shown as its text.
class DBRichEdit : public QTextEdit, public DataBinding
{
    Q_OBJECT
public:
    explicit DBRichEdit(QWidget *parent = nullptr);
    // Writes the document into the field when it changed.
    void postValue();

    bool plainMode() const { return m_plain; }
    void setPlainMode(bool on);

protected:
    void showValue() override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool m_dirty = false;
    bool m_loading = false;
    bool m_plain = false;
};

// A choice among fixed texts; a text that is not a choice cannot be entered.
class DBComboBox : public QComboBox, public DataBinding
{
    Q_OBJECT
public:
    explicit DBComboBox(const QStringList &choices, QWidget *parent = nullptr);

protected:
    void showValue() override;
};

// Free text with a drop-down of suggested texts: what is typed or chosen is stored as it reads.
class DBTextComboBox : public QComboBox, public DataBinding
{
    Q_OBJECT
public:
    explicit DBTextComboBox(QWidget *parent = nullptr);
    void setChoices(const QStringList &choices);

signals:
    // The user left the control or chose a suggestion (the place for checks of the value).
    void editingFinished();

protected:
    void showValue() override;

private:
    bool m_loading = false;
};

// A whole number of a range, bound to a field; an empty field shows an empty box.
class DBSpinEdit : public QSpinBox, public DataBinding
{
    Q_OBJECT
public:
    DBSpinEdit(int minimum, int maximum, QWidget *parent = nullptr);

protected:
    void showValue() override;

private:
    bool m_loading = false;
};

// A key chosen by the text of another column of a list dataset (key column, list column); typing
// filters the list to the entries that contain the text.
class DBLookupComboBox : public QComboBox, public DataBinding
{
    Q_OBJECT
public:
    explicit DBLookupComboBox(QWidget *parent = nullptr);
    void setListSource(qv::data::DataSet *list, const QString &keyField, const QString &listField);
    qv::data::DataSet *listDataSet() const { return m_list; }
    QString keyField() const { return m_keyField; }
    QString listField() const { return m_listField; }
    // Reads the list dataset's rows into the choices again.
    void reloadList();
    // Writes a value picked elsewhere (a picker list) into the field.
    void setFieldValue(const QVariant &value);
    void showPopup() override;

signals:
    // Just before the list drops down: its rows may be read again.
    void beforePopup();

protected:
    void showValue() override;

private:
    QPointer<qv::data::DataSet> m_list;
    QString m_keyField;
    QString m_listField;
    bool m_loading = false;
};

// A colour chosen among described choices; the field keeps red + green × 256 + blue × 65,536.
class DBColorComboBox : public QComboBox, public DataBinding
{
    Q_OBJECT
public:
    explicit DBColorComboBox(QWidget *parent = nullptr);
    // One line per choice: "RRGGBB,description"; lines without a colour are skipped.
    void setChoices(const QString &lines);

protected:
    void showValue() override;

private:
    bool m_loading = false;
};

// A picture kept in a binary field.
class DBImage : public QLabel, public DataBinding
{
    Q_OBJECT
public:
    explicit DBImage(QWidget *parent = nullptr);
    // The popup's commands: the picture to the clipboard, the stored picture to a file (as it
    // is stored, in its own format), and emptying the field.
    void copyPicture();
    void savePicture();
    void clearPicture();

protected:
    void showValue() override;
};

// A field's value drawn as a bar code of one kind.
class DBBarcode : public QWidget, public DataBinding
{
    Q_OBJECT
public:
    explicit DBBarcode(qv::barcode::BarcodeKind kind, QWidget *parent = nullptr);
    qv::barcode::BarcodeKind kind() const { return m_kind; }
    QString shownValue() const { return m_value; }

protected:
    void showValue() override;
    void paintEvent(QPaintEvent *event) override;

private:
    qv::barcode::BarcodeKind m_kind;
    QString m_value;
};

} // namespace qv::forms
