#pragma once

#include "forms/base/tqdbformlist.h"

class QSplitter;

namespace qv::data {
class ClientDataSet;
class DataSource;
class PagedTableModel;
class Query;
} // namespace qv::data

// The list window shared by every kind of commercial document: header table, lines table
// (sTabla + "_DATOS", ordered by Posicion) nested into the edited record, a read-only grid of
// the focused document's lines, a search inside the lines, printing and e-mailing of one
// document with its lines, the lock of issued or transferred documents and the numbering of new
// lines. A descendant names its table with setDocumentTable() and adds its own commands.
class TQDBFormListFacturacion : public TQDBFormList
{
    Q_OBJECT
public:
    explicit TQDBFormListFacturacion(QWidget *parent = nullptr);

    // Header table, key (ID_ + table), the list's SELECT and the lines query of that table.
    void setDocumentTable(const QString &table);
    QString linesTable() const { return sTabla + QStringLiteral("_DATOS"); }

    // Prints, previews (empty sFiltro) or exports as PDF ("PDF": to sExportarNombre) one document
    // with its lines through the report sInforme of the templates folder. False when the report
    // could not be shown, printed or written (the user has been told why).
    bool ImprimirDocumento(const QString &sInforme, const QString &sTabla, const QString &sTablaDetalles,
                           const QString &sClave, const QString &sClaveValor, const QString &sTipo,
                           const QString &sExportarNombre, const QString &sFiltro);

    // One document written as the PDF `file` that is about to be mailed, the same for a single
    // send and a sending run: the file an earlier send left is removed first, the export must
    // have written the file, and sales invoices (reports 2 and 3) are signed when a certificate
    // and its password are configured. Anything but Ready leaves nothing to mail; `detail` is a
    // reason the user has not been told yet (the report and the signature tell their own).
    struct DocumentPdf
    {
        enum Result { Ready, NotReplaced, PrintFailed, SigningFailed };
        Result result = Ready;
        QString detail;
        explicit operator bool() const { return result == Ready; }
    };
    DocumentPdf ExportarDocumentoPDF(const QString &sInforme, const QString &sTabla, const QString &sTablaDetalles,
                                     const QString &sClave, const QString &sClaveValor, const QString &sTipo,
                                     const QString &file);
    // Whether the report is one whose PDF is signed: the sales invoice and the corrective invoice.
    static bool isSignedReport(const QString &sInforme);

    // Recomputes the lock of the focused document and the state of Modificar, Eliminar, Copiar.
    void DataSetEdit1Update();
    // Whether the focused document is registered in the tax register (an issued invoice).
    bool focusedRegistered() const;
    // Why the stored document of that key may not be deleted (issued, transferred or
    // registered, as the lock says); empty when it may.
    QString DeletionRefusal(const QString &key) const;

    void ActionVerDetallesExecute();
    void ActionBuscarContenidoExecute();
    void ActionPrintNExecute();

    // Printed without preview (the multiple-printing dialog only).
    bool bSinVistaPrevia = false;

    qv::data::Query *QueryDetalles = nullptr;
    // The lines of the edited record (the nested dataset of QueryDetalles); null until the
    // record is first opened.
    qv::data::ClientDataSet *ClientDataSetDetalles = nullptr;
    qv::data::DataSource *DataSourceDetalles = nullptr;
    qv::data::PagedTableModel *QueryDatos = nullptr;
    QTableView *cxGridDetalles = nullptr;
    QSplitter *SplitterDetalles = nullptr;
    QAction *ActionPrintN = nullptr, *ActionVerDetalles = nullptr, *ActionBuscarContenido = nullptr;

    // The condition the content search adds: documents with a line whose code, batch or
    // description contains the typed text ("szText" stands for it).
    QString contentCondition() const;

protected:
    void FormShow() override;
    // Refuses a document with more VAT rates than its header holds, or whose totals script fails.
    bool beforeSave() override;
    // Numbers given by the editor are taken again inside the save's transaction.
    bool takeNumberInSave(int attempt) override;
    // Print, send and reminder of the focused document.
    virtual void printFocused();
    virtual void sendFocused();
    void remindFocused();
    // Runs the stored script's "DataChange" for a field of the lines (after a line is saved or deleted).
    void linesChanged(const QString &fieldName);

private:
    // The configuration's PagadoBloquea; invalid when the configuration has no such column.
    static QVariant pagadoBloquea();
    bool registered(const QString &key) const;
    void createDetailGrid();
    void bindLines();
    void loadSharedScript();
    void reopenDetails();
    void printAfterSave();

    bool m_linesHandlersSet = false;
    bool m_shown = false;
};
