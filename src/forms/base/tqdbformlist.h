#pragma once

#include "forms/base/listfilter.h"
#include "forms/base/listsource.h"
#include "forms/base/listsql.h"
#include "forms/base/tqdbform.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPoint;
class QTableView;
class QTimer;
class QToolBar;
class TFormGenericQuery;
class TQScript;

namespace qv::forms {
class ListFilterBar;
}

namespace qv::data {
class ClientDataSet;
class Connection;
class DataSetProvider;
class Field;
class PagedTableModel;
class Query;
} // namespace qv::data

// The list window every list descends from: one table in a paged grid, one editor
// (pFormEdit) that edits the record in the list's own client dataset, the user's rights, the
// stored script, and the save of every edit in one transaction (qApplyUpdates).
//
// A descendant, in its constructor: sets sTabla, sClave (sClave2), sElemento, sFirstID,
// sActionNameCaller and the record query (setRecordSql), creates its editor with the list as
// owner into pFormEdit (or leaves it empty for the generic editor) and calls SetDataSources().
class TQDBFormList : public TQDBForm, public qv::forms::ListSource
{
    Q_OBJECT
public:
    explicit TQDBFormList(QWidget *parent = nullptr);
    ~TQDBFormList() override;

    bool bLock = false;
    bool bMrOK = false;
    int nMaxTry = 3;
    QString sActionNameCaller;
    QString sEditables;
    QString sOldTotal;
    QString sOldKey;
    QString sValueUser;
    qv::data::DataSet *pDataSetToUpdate = nullptr;
    std::unique_ptr<TQScript> qScript;
    std::optional<QStringList> pSLControlList;
    std::optional<QStringList> pSLFieldList;

    // Components found by name.
    QTableView *cxGrid1ServerModeTableView1 = nullptr;
    qv::data::PagedTableModel *dxServerModeFireDACDataSource1 = nullptr;
    qv::data::Query *QMaster = nullptr;
    qv::data::DataSetProvider *DataSetProvider = nullptr;
    qv::data::ClientDataSet *ClientDataSetMaster = nullptr;
    qv::data::DataSource *DataSourceMaster = nullptr;
    qv::data::DataSource *DSMaster = nullptr;
    QFrame *PanelCabeceras = nullptr;
    QLabel *LabelInfo = nullptr;
    QToolBar *dxBarManager1Bar1 = nullptr;
    QLineEdit *cxTextEditSearch = nullptr;
    // The grid's filter box, above it.
    qv::forms::ListFilterBar *cxGrid1FilterBox = nullptr;
    // The grid's context menu: the toolbar's own actions.
    QMenu *dxBarPopupMenu1 = nullptr;
    QTimer *TimerDelay = nullptr;
    QAction *DataSetInsert1 = nullptr, *DataSetEdit1 = nullptr, *DataSetDelete1 = nullptr, *DataSetCopy = nullptr;
    QAction *ActionBuscar = nullptr, *ActionRefrescar = nullptr, *ActionSeleccionar = nullptr;
    QAction *ActionConsultarRegistros = nullptr, *ActionAjustarGrid = nullptr, *ActionPrintGrid = nullptr;
    QAction *ActionReminder = nullptr, *ActionExcel = nullptr, *ActionEnviar = nullptr;
    QAction *ActionImprimir = nullptr, *ActionWhatsapp = nullptr;

    // The list's SELECT (the record query adds the key condition to it).
    void setRecordSql(const QString &sql);
    // The grid's SELECT alone, when it shows more than the record holds (names looked up in
    // other tables): the record is still read and saved through setRecordSql's.
    void setGridSql(const QString &sql);
    // `column` of the grid shows something of `field` (its name looked up in another table): the
    // rights that hide `field` hide it as well.
    void hideWithField(const QString &column, const QString &field);
    // The grid's SQL shows a name looked up in another table (see setGridSql).
    void addLookedUpName(const qv::forms::LookedUpName &name) { m_lookedUp << name; }
    QList<qv::forms::LookedUpName> lookedUpNames() const override { return m_lookedUp; }
    // The editor's data sources show the list's datasets of the same names.
    void SetDataSources();
    void SetPrimaryKeys(const QString &sPrimaryKeys);
    void SetAutoIncFields(qv::data::DataSet &DataSet);
    // Captions and editors of the grid's columns that show user-defined fields of sTabla.
    void AddAllFieldsToQueries();

    // The edit protocol: opens the editor on the focused row ("INSERT", "UPDATE", "DELETE",
    // "COPY"); the outcome arrives when the editor closes.
    bool DataSetAction(const QString &sAction);
    // Saves the edit in one transaction; false when not closed with OK or when the save failed.
    bool qApplyUpdates();
    void AvoidKeyViolation();
    void qSetReadOnly(bool bEnabled, const QStringList &pFieldListExcluded);
    void qSetEnable(QWidget *FormRef, QStringList &pControlListRef, bool bEnabled);

    // The value of a column in the focused row; invalid when there is no such column or row.
    // Invokable: scripts ask for it by name through qGetCurrentValue(list, field).
    Q_INVOKABLE QVariant qGetCurrentValue(const QString &sFieldName) const;
    // Runs a stored-script entry point with one argument, when the list has a compiled script.
    void ScriptEvent(const QString &sFunction, const QString &sArgument);
    // A field of the edited record changed: the script's "DataChange" entry point hears of it.
    void DataSourceMasterDataChange(qv::data::Field *field);

    // Toolbar commands.
    void ActionRefrescarExecute();
    void ActionConsultarRegistrosExecute();
    void ActionBuscarExecute();
    void TimerDelayTimer();
    void ActionImprimirExecute();
    void ActionEnviarExecute();
    void ActionExcelExecute();
    void ActionWhatsappExecute();
    void ActionReminderExecute();
    void cxGrid1ServerModeTableView1CellDblClick();

    // The grid's filter: conditions on its columns (those the user may see) run on the server
    // over the list's rows, so paging, the count and the export see the same rows; searches and
    // "Refrescar" keep it. Kept with the grid's layout. False, with the filter as it was, when
    // the server refuses it (the message is shown).
    const qv::forms::ListFilter &gridFilter() const { return m_filter; }
    bool setGridFilter(const qv::forms::ListFilter &filter);
    // The menu of a column's header (sort, filter, hide or show columns, fit them), shown at pos of
    // the header; -1 when pos is past the last column.
    void showColumnMenu(const QPoint &pos);

    // The picker protocol: creates the list of that class, shows it modally with "Seleccionar",
    // and gives the picked row's value of sFieldName; no value when cancelled or not a list.
    static QVariant Pick(const QString &sClassName, const QString &sFieldName, QWidget *parent);
    // The picker button of a look-up combo: picks with list class sClassName; on "Seleccionar"
    // the look-up's rows are read again (`reread`), so a row created inside the picker is
    // offered by its name, and then the value of sFieldName goes to `take`. Cancel changes nothing.
    static QAction *addPickerButton(QComboBox *combo, const QString &sClassName, const QString &sFieldName,
                                    std::function<void()> reread, std::function<void(const QVariant &)> take);
    // The number a chat opens for the focused row: Movil without blanks and "+", with 34 in
    // front for Spain.
    QString chatNumber() const;
    // Where "Enviar" exports the focused record's PDF: the data folder, a name made of the key's
    // plain characters.
    QString exportFileName(const QString &key) const;

    // Picker mode: shown modally from another window, "Seleccionar" closes it with OK.
    bool isPicker() const { return m_picker; }
    void setPicker(bool picker);

    // ListSource
    qv::forms::ListSql &listSql() override { return m_listSql; }
    QList<qv::forms::SearchField> searchFields() const override;
    QString searchTable() const override { return sTabla; }
    void reopen() override;
    quint64 reopenInBackground(qv::data::BackgroundReader::Done done) override;
    qv::data::Connection &connection() override;

protected:
    void configureWindow() override;
    void FormShow() override;
    void FormClose() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Before the save's transaction opens, for an edit closed with OK (not a delete): false
    // refuses the save, which keeps the editor open with the edit (the hook says why).
    virtual bool beforeSave() { return true; }
    // Inside the save's transaction, before each try at writing the record (`attempt` from 1):
    // a list whose record takes its number at the save writes it into the key and says so; a
    // write then refused because another installation took that key is tried again. Otherwise
    // a new record's key that is already taken moves on (AvoidKeyViolation).
    virtual bool takeNumberInSave(int attempt)
    {
        Q_UNUSED(attempt)
        return false;
    }
    bool keyTaken(const QString &key);
    QString recordKey() const;
    // A list closes without questions: its edits are saved or dropped by its editor.
    // A list whose search is under way closes once it has ended: the search still reads it.
    void FormCloseQuery(bool &canClose) override { canClose = canClose && !m_searching; }

private:
    void createGrid();
    // Touch lists: each row as high as its text needs.
    void growRowsWithText();
    void createActions();
    void createHeader();
    void createRecordPipeline();
    void applyHeaderConfiguration();
    void applyEditables();
    void applyActionRights();
    void applyOwnRecordsClause();
    void hideInvisibleColumns();
    void createGridMenus();
    void fillColumnMenu(QMenu *menu, int logical);
    void addColumnChooser(QMenu *menu);
    // The columns the filter offers: every column of the grid the user's rights let him see.
    void offerFilterColumns();
    void restoreGridFilter();
    void storeGridFilter();
    void addFilterCondition(const qv::forms::FilterCondition &condition);
    const std::optional<qv::data::SearchIndexColumns> &searchCopy();
    QString gridLayoutFile() const;
    void loadScript();
    void ensureEditor();
    void updateActions();
    // Widens the columns whose caption the header would cut, once for each set of columns the
    // list shows: a width the user gives a column afterwards stays.
    void fitColumnCaptions();
    // After the rows are read again: the user's sort, the first row current, the commands.
    void showReadRows();
    void afterSaveRefresh(const QString &savedKey, bool deleted);
    // The edit is over: verbs back to idle, the editor's controls and fields as before.
    void endEdit();
    void prepareRecordQuery(const QVariant &key, const QVariant &key2);
    void openRecord(const QVariant &key, const QVariant &key2);
    void openFocusedRecordQuery();
    QString reportFileName() const;
    void beginInsert();
    void beginUpdate();
    void beginDelete();
    void beginCopy();
    void stampOwner();
    void runSave(qv::data::ClientDataSet &audit, QString &oper, QString &text, bool &registered);
    void applyWithKeyRetry();
    bool registerInvoice();
    bool hasTotal() const;
    QString totalText() const;
    QStringList invisibleFields() const;
    QString userGroup() const;
    QString userId() const;
    bool loggedIn() const;
    TFormGenericQuery &preparedSearchDialog();

    qv::forms::ListSql m_listSql;
    qv::forms::ListFilter m_filter;
    std::optional<std::optional<qv::data::SearchIndexColumns>> m_searchCopy; // outer: not looked up yet
    QList<std::pair<QString, QString>> m_companions; // field, the column that follows it
    QList<qv::forms::LookedUpName> m_lookedUp;
    bool m_firstShow = true;
    bool m_searching = false;
    bool m_rightsLocked = false;
    bool m_picker = false;
    bool m_genericEditor = false;
    bool m_editorBuilt = false;
    QStringList m_fittedCaptions;
    QPointer<TFormGenericQuery> m_searchDialog;
};
