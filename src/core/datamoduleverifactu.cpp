// The data module's tax-register entry points: the submission trigger and the operation-key assistant.
#include "core/datamodulemain.h"

#include "core/verifactuenvio.h"
#include "platform/data/datasource.h"
#include "platform/ui/alertwindow.h"
#include "taxregister/formverifactuclaves.h"
#include "taxregister/tqverifactu.h"

#include <QApplication>
#include <QTimer>

// Builds the sender once and wires it to the engine and to the alerts through callbacks.
// qVeriFactu must be set before this runs, because the callbacks use the pointer taken here
// without a null test.
void TDataModuleMain::createVeriFactuEnvio()
{
    if (m_veriFactuEnvio)
        return;
    dxAlertWindowVeriFactu = new qv::ui::AlertManager(this);
    dxAlertWindowVeriFactu->setObjectName(QStringLiteral("dxAlertWindowVeriFactu"));
    dxAlertWindowVeriFactu->options().width = 350;
    // This is a plain copy of the pointer: replacing or resetting qVeriFactu afterwards would
    // leave the callbacks with a dead engine.
    TQVeriFactu *engine = qVeriFactu.get();
    VeriFactuEnvio::Motor motor{[engine] { return engine->VeriFactuActivado(); },
                                [engine](bool bForzar) { return engine->EnviarRegistros(bForzar); },
                                [engine] { return engine->SegundosEspera; },
                                [engine] { return engine->ObtenerPendientes(); }};
    auto alerta = [this](const QString &caption, const QString &text, int image, bool pinned) {
        // Looked up at every alert, so a main window created after this call still becomes the
        // anchor; with none, the anchor is left as it was.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("FormMain"))
                dxAlertWindowVeriFactu->setAnchor(w);
        if (qv::ui::AlertWindow *alert = dxAlertWindowVeriFactu->show(caption, text, image); alert && pinned)
            alert->setPinned(true);
    };
    m_veriFactuEnvio = new VeriFactuEnvio(std::move(motor), std::move(alerta), this);
}

// Gives an empty text when no sender has been created.
QString TDataModuleMain::qVeriFactuEnviar(bool bForzar)
{
    return m_veriFactuEnvio ? m_veriFactuEnvio->Enviar(bForzar) : QString();
}

QTimer *TDataModuleMain::TimerVeriFactu() const
{
    return m_veriFactuEnvio ? m_veriFactuEnvio->TimerVeriFactu() : nullptr;
}

void TDataModuleMain::qVeriFactuAsistenteClaves(qv::data::DataSet *pDS)
{
    if (!qVeriFactu || !pDS)
        return;
    // The form is modal and lives on the stack, so the engine and data set it borrows must last
    // until exec returns.
    TFormVeriFactuClaves form(QApplication::activeWindow());
    form.qVF = qVeriFactu.get();
    form.DataSourceMaster->setDataSet(pDS);
    form.exec();
}
