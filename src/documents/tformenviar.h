#pragma once

#include <QDialog>
#include <QPointer>
#include <QVariantMap>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStandardItemModel;
class QTableView;
class TQGenerateAndSendEnviar;

namespace qv::data {
class Query;
}

// "Envío de documentos por email": mails every sales invoice or quote of the filter to its
// customer, with the document as a PDF (invoices signed when a certificate is configured), one
// document per step on the GUI thread, and tells at the end what became of each document.
class TFormEnviar : public QDialog
{
    Q_OBJECT
public:
    explicit TFormEnviar(QWidget *parent = nullptr);
    ~TFormEnviar() override;

    // What became of one document of a run.
    struct Outcome
    {
        enum Kind { Sent, NoAddress, PrintFailed, SigningFailed, MailRefused, Failed };
        QString key;
        Kind kind = Sent;
        QString detail;
    };

    QComboBox *cxComboBoxTipo = nullptr;          // "FV" sales invoices, "PV" quotes
    QRadioButton *RadioButtonTodos = nullptr;
    QRadioButton *RadioButtonPagados = nullptr;
    QRadioButton *RadioButtonPendientes = nullptr;
    QDateEdit *EditFechaInicial = nullptr;
    QDateEdit *EditFechaFinal = nullptr;
    QLineEdit *EditDesde = nullptr;
    QLineEdit *EditHasta = nullptr;
    QComboBox *cxComboBoxSerie = nullptr;
    QLabel *LabelSerie = nullptr;
    QLineEdit *EditNombre = nullptr;
    QTableView *cxGrid = nullptr;
    QLabel *LabelTotales = nullptr;
    QPushButton *ButtonAceptar = nullptr;         // "Enviar"
    QPushButton *ButtonCancelar = nullptr;        // "Detener"

    // The filtered documents; rebuilt on every filter change.
    qv::data::Query *Query = nullptr;
    QString sSQL, sTabla, sClave, sInforme;
    QVariantMap mParams;
    bool bStop = false;
    // The pause between two documents of a run.
    int nPacingMs = 50;
    // What became of each document of the last run, in the order they were processed.
    QList<Outcome> lastRun;

    void cxDBLookupComboBoxTipoPropertiesEditValueChanged();
    void EditNombrePropertiesButtonClick();
    void ButtonAceptarClick();
    void ButtonCancelarClick();
    bool running() const { return !m_worker.isNull(); }

    // Called by the worker: the grid follows the document being sent; the end of the run.
    void focusRow(int row);
    void runEnded(const QList<Outcome> &outcomes);

signals:
    void runFinished();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormCreate();
    void fillSeries();
    void fillGrid();
    void setIdle(bool idle);
    QString summary(const QList<Outcome> &outcomes) const;

    QStandardItemModel *m_model = nullptr;
    QPointer<TQGenerateAndSendEnviar> m_worker;
};
