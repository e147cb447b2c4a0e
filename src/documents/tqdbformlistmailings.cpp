/*
 * Lists the newsletters and opens the focused one for sending in the same editor that is used to
 * change it. A flag in that editor, bSend, tells the two uses apart; it is raised before the
 * editor opens and dropped when it closes. Model resets, data changes and row moves all
 * re-evaluate whether sending is offered, and resets also reapply the grid's layout.
 */
#include "documents/tqdbformlistmailings.h"

#include "core/datamodulemain.h"
#include "documents/tqdbformmailings.h"
#include "forms/base/formhelpers.h"
#include "forms/editorkit.h"
#include "platform/data/pagedtablemodel.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>

TQDBFormListMailings::TQDBFormListMailings(QWidget *parent)
    : TQDBFormList(parent)
{
    setObjectName(QStringLiteral("TQDBFormListMailings"));
    setWindowTitle(QStringLiteral("Envío de noticias"));
    sTabla = QStringLiteral("MAILINGS");
    sClave = QStringLiteral("ID_MAILINGS");
    sElemento = qv::forms::dm().qLocalize(QStringLiteral("mailing"));
    sFirstID = QStringLiteral("0001");
    sActionNameCaller = QStringLiteral("ActionListMailings");
    setRecordSql(QStringLiteral("SELECT * FROM MAILINGS"));
    pFormEdit = new TQDBFormMailings(this);
    SetDataSources();
    qv::forms::setColumnCaptions(*this, {{QStringLiteral("ID_MAILINGS"), QStringLiteral("Código")},
                                         {QStringLiteral("ConfirmarLectura"), QStringLiteral("Confirmar lectura")},
                                         {QStringLiteral("PlaninficarEnvio"), QStringLiteral("Planinficar envío")},
                                         {QStringLiteral("MensajeTxt"), QStringLiteral("Texto")}});
    ActionEnviar->setVisible(true);
    // Drops every connection of the triggered signal, including the inherited ones, so that one
    // click runs one handler. It must stay before the connect below, or it would remove that one
    // too.
    disconnect(ActionEnviar, &QAction::triggered, nullptr, nullptr);
    connect(ActionEnviar, &QAction::triggered, this, &TQDBFormListMailings::ActionEnviarExecute);
    connect(dxServerModeFireDACDataSource1, &QAbstractItemModel::modelReset, this, [this] {
        shapeGrid();
        ActionEnviarUpdate();
    });
    connect(dxServerModeFireDACDataSource1, &QAbstractItemModel::dataChanged, this, &TQDBFormListMailings::ActionEnviarUpdate);
    connect(cxGrid1ServerModeTableView1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TQDBFormListMailings::ActionEnviarUpdate);
    // The list enables its commands whenever it likes; a finished newsletter is never sent again.
    connect(ActionEnviar, &QAction::enabledChanged, this, [this](bool enabled) {
        // Only enabling is checked again. If the check disables the action, the signal returns
        // with false and ends here, so there is no loop.
        if (enabled)
            ActionEnviarUpdate();
    });
    // Send mode lasts until the editor closes.
    connect(pFormEdit, &TQDBForm::closed, this, [this] { editor()->bSend = false; });
    ActionEnviarUpdate();
}

TQDBFormMailings *TQDBFormListMailings::editor() const
{
    return static_cast<TQDBFormMailings *>(pFormEdit);
}

// Hides internal columns on each reset, but sorts by newest date only once, so a sort order chosen
// later by the user survives.
void TQDBFormListMailings::shapeGrid()
{
    // The send lease (EnvioToken, EnvioHasta) is the run's own bookkeeping.
    for (const char *hidden : {"PlaninficarEnvio", "Adjuntos", "Mensaje", "MensajeTxt", "EnvioToken", "EnvioHasta"}) {
        const int column = dxServerModeFireDACDataSource1->columnOf(QString::fromLatin1(hidden));
        if (column >= 0)
            cxGrid1ServerModeTableView1->setColumnHidden(column, true);
    }
    if (m_gridShaped)
        return;
    const int fecha = dxServerModeFireDACDataSource1->columnOf(QStringLiteral("Fecha"));
    if (fecha >= 0) {
        // Set before sorting, because a sort that resets the model would enter this method again.
        // Without a Fecha column it stays false and the next reset tries again.
        m_gridShaped = true;
        cxGrid1ServerModeTableView1->sortByColumn(fecha, Qt::DescendingOrder);
    }
}

void TQDBFormListMailings::ActionEnviarUpdate()
{
    // An invalid value, as when no row is focused, disables sending just as a finished newsletter
    // does.
    const QVariant finalizado = qGetCurrentValue(QStringLiteral("Finalizado"));
    ActionEnviar->setEnabled(dxServerModeFireDACDataSource1->rowCount() > 0 && finalizado.isValid() && finalizado.toInt() != 1);
}

void TQDBFormListMailings::ActionEnviarExecute()
{
    ActionEnviarUpdate();
    if (!ActionEnviar->isEnabled())
        return;
    editor()->bSend = true;
    DataSetAction(QStringLiteral("UPDATE"));
    // If the editor did not open, no closed signal will come to clear the flag, so it is cleared
    // here.
    if (!editor()->isVisible())
        editor()->bSend = false;
}
