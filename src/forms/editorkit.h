#pragma once

#include <QString>
#include <QList>
#include <QStringList>

#include <functional>

#include <utility>

class QHBoxLayout;
class QTabWidget;
class QWidget;
class TQDBForm;
class TQDBFormList;

namespace qv::data {
class DataSet;
class DataSource;
} // namespace qv::data
namespace qv::ui {
class LayoutGroup;
}

namespace qv::forms {

class DBCheckBox;
class DBEdit;
class DBLookupCombo;
class DBMemo;
class DBMailEdit;

// The pieces every record editor of the master data is made of. Controls are named after their
// kind and field ("EditNombre", "MemoObservaciones", "ComboPais", "CheckSinIVA") and laid out in
// the editor's layout control under "Layout" + that name.

// The editor's "DataSourceMaster", which the list binds to the record being edited.
qv::data::DataSource *addMasterSource(TQDBForm &form);
// "Aceptar" (the default button) and "Cancelar" under the field layout.
void addCloseButtons(TQDBForm &form);
// A row of push buttons aligned to the right: pairs of object name and caption.
QHBoxLayout *buttonRow(QWidget &parent, const QList<std::pair<QString, QString>> &buttons);
// Asks with Yes, No and Cancel; true only for Yes.
bool confirmed(QWidget *parent, const QString &title, const QString &question);

DBEdit *addEdit(TQDBForm &form, const QString &field, const QString &caption, qv::ui::LayoutGroup *group = nullptr);
// A mail-link field: double click writes to an address with "@" and opens any other text.
DBMailEdit *addMailEdit(TQDBForm &form, const QString &field, const QString &caption, qv::ui::LayoutGroup *group = nullptr);
DBMemo *addMemo(TQDBForm &form, const QString &field, const QString &caption, qv::ui::LayoutGroup *group = nullptr);
DBCheckBox *addCheck(TQDBForm &form, const QString &field, const QString &caption, qv::ui::LayoutGroup *group = nullptr);
DBLookupCombo *addLookup(TQDBForm &form, const QString &field, const QString &caption, qv::data::DataSet *list,
                         const QString &keyField, const QString &displayField, qv::ui::LayoutGroup *group = nullptr);

// Closing with OK (not a delete) needs the key fields filled in: otherwise the user is told which
// one is missing, canClose becomes false and the editor stays open (a record with an empty key
// could never be found again). True when the close may go on.
bool keyFieldsFilled(TQDBForm &form, const QStringList &keyFields, bool &canClose);

// The editor's own pages ("Datos generales", ...) as a tab group of its layout.
qv::ui::LayoutGroup *addPage(TQDBForm &form, const QString &name, const QString &caption);
// The tabs of those pages as laid out now (the layout makes them again when rearranged); null
// before the editor is first shown.
QTabWidget *pageTabs(const TQDBForm &form);
// Calls `shown` with the page's name each time the user brings a page to the front. Call it
// from FormShow: a rearranged layout has new tabs, which are hooked at the next show.
void hookPages(TQDBForm &form, const std::function<void(const QString &page)> &shown);
// The list's column captions where they differ from the column names (pairs of column and
// caption), kept when the list is read again.
void setColumnCaptions(TQDBFormList &list, const QList<std::pair<QString, QString>> &captions);

// A name the list shows for a code it holds: `column` of the grid is `nameField` of the row of
// `table` whose `keyField` equals the list's own `keyField` (empty when none matches). Only the
// grid reads it, so it is never written back. The list's record SQL must be "SELECT * FROM"
// its table. The rights that hide `keyField` hide `column` as well.
struct LookupName
{
    QString column;
    QString keyField;
    QString table;
    QString nameField = QStringLiteral("Nombre");
};
void showLookupNames(TQDBFormList &list, const QList<LookupName> &lookups);

// The columns the customer and supplier lists share (the payment method by name and their
// captions), with the list's own key and the captions only it has. Call after SetDataSources.
void setPartyListColumns(TQDBFormList &list, const QString &keyField,
                         const QList<std::pair<QString, QString>> &ownCaptions);

// Shows or hides, enables or disables a page's tab.
void setPageState(TQDBForm &form, const QString &page, bool visible, bool enabled);

} // namespace qv::forms
