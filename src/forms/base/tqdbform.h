#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QAction;
class QScrollArea;
class QTableView;
class TQDBFormList;

namespace qv::data {
class DataSet;
class DataSource;
} // namespace qv::data
namespace qv::ui {
class LayoutControl;
}

// The record editor every editor window descends from. It never saves by itself: it edits its
// owner list's client dataset through data sources of the same names (the list binds them) and,
// closed with OK, hands the save to the list (TQDBFormList::qApplyUpdates).
//
// A descendant names its data sources like the list's ("DataSourceMaster", ...), its buttons
// "ButtonAceptar" and "ButtonCancelar", and extends FormShow (base first), FormCloseQuery (own
// checks first, base last: the base saves) and FormClose.
class TQDBForm : public QWidget
{
    Q_OBJECT
public:
    enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2 };

    // An editor's owner is its list, which frees it; the editor is a top-level window of its own,
    // so that disabling the list during an edit leaves the editor usable.
    explicit TQDBForm(QWidget *owner = nullptr);
    ~TQDBForm() override;

    QString sTabla;
    QString sClave;
    QString sClave2;
    QString sSQL;
    QString sSQLEdit;
    QString sElemento;
    QString sFirstID;
    QString sSerie;
    QString sDocID;
    QString sInformeBase;
    QString sOldKeyValue;
    QString sFileLayout;
    qint64 dFileLayoutAge = 0;
    bool bOnActivate = false;
    bool bOnAddItem = false;
    bool bImprimir = false;
    TQDBForm *pFormEdit = nullptr;

    // The verb of the latest edit: 1 insert or copy, 2 update, 3 delete, 0 idle.
    int Tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    int modalResult() const { return m_modalResult; }
    void setModalResult(int result) { m_modalResult = result; }

    qv::ui::LayoutControl *dxLayoutControl = nullptr;
    // Holds dxLayoutControl: the fields scroll, the window's buttons below them do not.
    QScrollArea *dxLayoutScroll = nullptr;
    QAction *ActionLayout = nullptr;
    QAction *ActionClose = nullptr;

    // The list that owns this editor; null for a list itself and for a free-standing window.
    TQDBFormList *ownerList() const;
    qv::data::DataSource *dataSourceMaster() const;

    // Every empty required field (configuration's "Obligatorios") of pSource and its nested
    // datasets, named by caption ("Dirección es obligatorio", or all of them in one message);
    // empty when all are filled.
    QString ValidateFields(qv::data::DataSet *pSource) const;
    // The message that names the captions of required fields left empty.
    static QString requiredFieldsMessage(const QStringList &captions);
    // The caption a user reads for a field of the dataset.
    static QString fieldCaption(const qv::data::DataSet &set, const QString &field);
    // Puts the cursor in the control that edits `field` of `set`, its page brought to the front:
    // the field's box, or the cell of a grid over `set` in `row` (0 the first).
    void focusField(const qv::data::DataSet &set, const QString &field, int row = 0);
    // Restores (bSave false) or stores the column layouts of every grid of ParentControl in the
    // data folder's "layout.ini", under this window's name and the grid's name.
    void SetGridLayout(QObject *ParentControl, bool bSave);
    // Moves XML memo columns into the grids that edit them (bClose false) or back (true).
    void NoDBAwareComponents(QObject *ParentControl, bool bClose);
    // Adds one labelled control per column of the dataset behind `source` (the generic editor of
    // a table without its own editor); nested datasets get none.
    void AddFieldControls(qv::data::DataSource *source);

    // One control per user-defined field of table sInTable, bound to pDS, placed in pLayout: the
    // list calls it for its editor when it is first shown.
    void CreateRelatedComponents(const QString &sInTable, qv::data::DataSource *pDS, qv::ui::LayoutControl *pLayout);
    // Captions, editors, widths and positions of the columns of a lines grid that show
    // user-defined fields of table sT (its model a qv::forms::DataSetTableModel).
    void AddFieldsToGrid(QTableView *cxGrid, const QString &sT);

    void ActionLayoutExecute();
    void ActionCloseExecute();

signals:
    // The window has closed (after FormClose).
    void closed();

protected:
    // The window is complete: translation, configured tax labels and look (SetMainConfig). Runs
    // once, as the window first shows, after the descendant has built everything of its own
    // (captions, grids, totals, user-defined fields); a list first puts its title in its header.
    virtual void configureWindow();
    virtual void FormShow();
    // Sets canClose; the base asks the save question, validates, runs the script event and saves.
    virtual void FormCloseQuery(bool &canClose);
    virtual void FormClose();

    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct MissingField
    {
        const qv::data::DataSet *set = nullptr;
        QString field;
        int row = 0;
    };
    // The empty required fields of pSource and its nested datasets, in the order of the window.
    QList<MissingField> missingFields(qv::data::DataSet *pSource) const;
    static QString missingMessage(const QList<MissingField> &missing);
    void bindButtons();
    void followFieldRights();
    bool hasPendingChanges() const;
    QString layoutFileName() const;
    // An editor opens at the size it had when last closed (or its fields' size), never larger
    // than the screen, centred.
    void fitToScreen();
    QString sizeKey() const;

    int m_tag = 0;
    int m_modalResult = mrNone;
    bool m_buttonsBound = false;
    bool m_configured = false;
    bool m_sized = false;
    QPointer<QWidget> m_owner;   // the list
};

namespace qv::forms {
// Restores (bSave false) or stores the column layouts of every named grid under `parent` in the
// data folder's "layout.ini", under windowName and the grid's name; a read-only file is never written.
void setGridLayouts(QObject *parent, const QString &windowName, bool bSave);
// Moves the XML memo columns of `data` into the grids under `parent` that edit them (bClose
// false) or back (true); each grid's client dataset is the child of `owner` named grid + "CDS".
void moveXmlMemos(QObject *owner, QObject *parent, qv::data::DataSet &data, bool bClose);
}

