#pragma once

#include "documents/documentrules.h"
#include "forms/base/tqdbform.h"

#include <QDateTime>

#include <optional>

class QComboBox;
class QCompleter;
class QStyledItemDelegate;
class QLabel;
class QPushButton;
class QTableView;
class QToolButton;
class TQDBFormListFacturacion;

namespace qv::data {
class DataSet;
class DataSource;
} // namespace qv::data
namespace qv::ui {
class LayoutGroup;
}
namespace qv::forms {
class BankAccountCheck;
class DataSetTableModel;
class DBLookupCombo;
class DBTextComboBox;
class DBCheckBox;
class DBEdit;
class DocumentsTab;
} // namespace qv::forms

// The editor of one commercial document: header, lines and totals. It computes nothing itself:
// each change runs its list's stored script, which computes amounts, taxes and totals. It picks
// parties and products, orders and imports lines, numbers the document by its series, and
// validates and issues sales invoices.
class TFormFacturacion : public TQDBForm
{
    Q_OBJECT
public:
    explicit TFormFacturacion(QWidget *owner);
    ~TFormFacturacion() override;

    bool bShow = false;
    // The key the document had when the editor opened; empty for a new document.
    QString sClaveValor;
    QWidget *pRichEditor = nullptr;
    // The "Documentos" page: the attachments of the saved document.
    qv::forms::DocumentsTab *Documentos = nullptr;

    qv::data::DataSource *DataSourceMaster = nullptr;
    qv::data::DataSource *DataSourceDetalles = nullptr;
    qv::forms::DBEdit *DBEditNumero = nullptr;
    qv::forms::DBEdit *DBEditFecha = nullptr;
    qv::forms::DBEdit *cxDBLookupComboBoxNombre = nullptr;
    qv::forms::DBEdit *cxDBTextEditId = nullptr;
    QComboBox *cxComboBoxSerie = nullptr;
    QTableView *cxGrid1DBTableView1 = nullptr;
    qv::forms::DataSetTableModel *LinesModel = nullptr;
    QWidget *dxLayoutControlGroup1 = nullptr;   // every data control: disabled once issued
    QWidget *LinesBar = nullptr;
    QPushButton *ButtonImprimir = nullptr, *ButtonAceptar = nullptr, *ButtonCancelar = nullptr;
    QPushButton *cxButtonValidar = nullptr, *cxButtonExpedir = nullptr, *cxButtonAvanzado = nullptr;
    QToolButton *dxBarButtonImportar = nullptr;
    QToolButton *dxBarDBNavPost1 = nullptr, *dxBarDBNavCancel1 = nullptr;
    // "Datos adicionales": the payment method by name, the account and its BIC.
    qv::forms::DBLookupCombo *cxDBLookupComboBoxFormaPago = nullptr;
    qv::forms::DBTextComboBox *DBComboBoxNumeroCuenta = nullptr;
    qv::forms::DBEdit *DBEditBIC = nullptr;
    QLabel *LabelInfo = nullptr;

    qv::data::DataSet *header() const;
    qv::data::DataSet *lines() const;
    TQDBFormListFacturacion *documentList() const;
    // Whether the document is only shown (locked, or opened to delete).
    bool viewMode() const;

    // Lines.
    void dxBarDBNavInsert1Click();
    // "Modificar": opens the focused cell of the current line.
    void dxBarDBNavEdit1Click();
    void dxBarDBNavDelete1Click();
    // "Aceptar" keeps what the open cell holds, "Cancelar" drops it: both end the line's edit.
    void dxBarDBNavPost1Click();
    void dxBarDBNavCancel1Click();
    void dxBarButtonUpClick();
    void dxBarButtonDownClick();
    void DropLine(const QVariant &draggedKey, const QVariant &targetKey);
    void dxBarButtonInvertirClick();
    // Appends the lines of document `key` of `sourceTable` after the greatest position; the number
    // of lines appended.
    int ImportarLineas(const QString &sourceTable, const QString &key);
    void dxBarButtonImportarDocClick(const QString &sourceTable);
    // Lines without a position get 1, 2, ... in their order, after the greatest one given.
    void NumerarLineas();

    // Picks through the script ("SeleccionarTercero", "SeleccionarProducto"), or through the
    // customers', suppliers' and products' lists when the script has no such entry.
    void OnButtonClickProperties(int buttonIndex);
    void ProductoButtonClick();
    // Type-ahead: the party typed in "Nombre fiscal:" (name, trade name or code, case and
    // accents ignored) fills the header as a pick does; a text that names no party, or more
    // than one, stays as the name and leaves the party's code empty.
    void PartyTyped(const QString &text);
    // The same for the description typed in line `row`: a product it names fills the line as
    // the product pick does; any other text becomes the description of a line without product.
    void ProductTyped(int row, const QString &text);
    // A line's description edited as rich text (the "qRTFPopup" of the description column while
    // the configuration's `UsarRTF` is set): the RTF goes to `DescripcionRTF`, its text without
    // markup to `Descripcion`, in one save of the line.
    void DescripcionRTFEdited(int row, const QVariant &rtf);
    // A product code typed in "Código" of line `row`: the script fills the line from the product;
    // Enter (`enter`) on a line being inserted then starts the next line when the script asks.
    void ProductCodeTyped(int row, const QString &code, bool enter);
    // Enter ended the edit of a line's cell: from "Cantidad" on (the figures, as the window
    // shows them) the next line's "Código" opens, a new line after the last.
    void LineCellEntered(int row, int column);
    // A description typed in the memo cell (configuration's NoListaProductos): the text as it is.
    void DescriptionTyped(int row, const QString &text);

    // Numbering and issue.
    QString chosenSerie() const;
    void cxComboBoxSeriePropertiesEditValueChanged();
    void DBEditNumeroDblClick();
    void cxButtonValidarClick();
    // Gives the draft its final number and the server's date; false (document unchanged) when
    // the validation refuses it or the number cannot be had.
    bool cxButtonExpedirClick();
    void ButtonImprimirClick();

    // How the editor numbered the key it gave the document: the series text, and for an issue
    // ("Expedir") the server's date; the save takes the number again inside its transaction.
    // No value when the key was not given here (an existing document's, or typed by hand).
    struct KeyNumbering
    {
        QString key;         // the key given
        QString series;      // series text for GetInvoicingID
        QDateTime date;      // numbering date; invalid: the local clock at the save
        bool issue = false;  // "Expedir": the number is always taken at the save
    };
    std::optional<KeyNumbering> keyNumbering() const;
    // The save took `key` with the same series.
    void numberTaken(const QString &key);
    // Leaving "IBAN / BIC:": the account check; a valid Spanish account fills the BIC.
    void DBComboBoxNumeroCuentaExit();
    // "Avanzado..": the operation-key assistant on the header.
    void cxButtonAvanzadoClick();

protected:
    // The pages descendants put their own groups on.
    qv::ui::LayoutGroup *generalPage() const;
    qv::ui::LayoutGroup *additionalPage() const;

    void FormShow() override;
    void FormCloseQuery(bool &canClose) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    bool isSalesTable() const;
    bool isCustomerDocument() const;
    QString newNumber(const QString &serie);

private:
    void createHeader();
    void createLines();
    void createTotals();
    void createButtons();
    void createPayment(qv::ui::LayoutGroup *page);
    void showPayment();
    void applyViewMode();
    void newDocumentDefaults();
    void showSeriesOfKey();
    void followTaxOptions();
    // Keys, positions and the rich-text twin of the description stay out of the lines grid.
    void showLineColumns();
    void followDocumentsPage();
    // Dragging a line and dropping it on another one of the grid (DropLine); true when consumed.
    bool lineDragEvent(QEvent *event);
    // The key of the line under a point of the grid's viewport; empty over no line.
    QString lineKeyAt(const QPoint &pos) const;
    QList<TRowInfo> readLines() const;
    void writePositions(const QList<TRowInfo> &rows);
    void swapWithNeighbour(int step);
    void pickParty();
    void pickProduct();
    void fillParty(const QVariant &key);
    bool fillProduct(const QVariant &key);
    // Focuses the current line's "Código" cell and opens its editor.
    void editCodeOfCurrentLine();
    void watchPartyTyping();
    // The lines' description cells offer products as the user types.
    void setLineEditors();
    QStyledItemDelegate *m_descriptionDelegate = nullptr;
    QStyledItemDelegate *m_richDescriptionDelegate = nullptr;
    QStyledItemDelegate *m_codeDelegate = nullptr;
    QStyledItemDelegate *m_memoDelegate = nullptr;
    void searchParties();
    bool partyIsSupplier() const;
    QCompleter *m_partyCompleter = nullptr;
    QList<QPair<QVariant, QString>> m_partyOffers;
    bool m_partyTyped = false;
    bool m_settingSerie = false;
    QPoint m_dragStart{-1, -1};
    // The totals' surcharge and withholding cells, shown while "RE" and "IRPF" are checked.
    QList<QWidget *> m_surchargeWidgets;
    QList<QWidget *> m_withholdingWidgets;
    // "Otras cantidades" of the totals, shown while the configuration's OtrasCantidades is set.
    QList<QWidget *> m_otherAmountWidgets;
    // The cell editor open in the lines grid; null when no cell is edited.
    QWidget *openCellEditor() const;
    // "Aceptar" and "Cancelar" of the lines bar are offered while a line is being edited.
    void followLineEdit();
    void endLineEdit(bool keep);
    std::optional<KeyNumbering> m_numbering;
    qv::forms::BankAccountCheck *m_accountCheck = nullptr;
    QVariant m_newLine; // key of the line "Crear" or Enter just started, until its code is typed
    void noteNumbering(const QString &key, const QString &series, const QDateTime &date, bool issue);
};
