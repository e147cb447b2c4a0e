// The report window's models panel: the report's alternative templates per language, stored in
// INFORMES as "<report>.<model>.fr3", shown, copied, deleted and made the report's default.
#include "reports/tformpreview.h"

#include "platform/data/databaseerror.h"
#include "platform/i18n/translate.h"
#include "platform/report/reporterror.h"
#include "platform/ui/dialogs.h"
#include "reports/reportstore.h"

#include <QAction>
#include <QFileInfo>
#include <QHeaderView>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qv::reports {

namespace {

const QString kFr3 = QStringLiteral(".fr3");
// Copies are Spanish models, the language every report is written in first.
const QString kCopyLanguage = QStringLiteral("Español");

} // namespace

// Wires the tree so that a change of node acts twice: the actions are updated at once, while the
// model is loaded by loadSelectedModel() only after the timer runs out.
QWidget *TFormPreview::buildModelsPanel()
{
    m_modelsPanel = new QWidget(this);
    m_modelsPanel->setObjectName(QStringLiteral("PanelInformes"));
    auto *layout = new QVBoxLayout(m_modelsPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    m_models = new QTreeWidget(m_modelsPanel);
    m_models->setObjectName(QStringLiteral("TreeInformes"));
    m_models->setHeaderHidden(true);
    m_models->setColumnCount(1);
    layout->addWidget(m_models);
    m_modelTimer = new QTimer(this);
    m_modelTimer->setSingleShot(true);
    m_modelTimer->setInterval(500);
    connect(m_modelTimer, &QTimer::timeout, this, &TFormPreview::loadSelectedModel);
    // Each start() restarts the running countdown, so a user who moves through ten nodes with the
    // arrow keys loads only the one where the selection rests for 500 ms, not ten templates.
    connect(m_models, &QTreeWidget::currentItemChanged, m_modelTimer, qOverload<>(&QTimer::start));
    connect(m_models, &QTreeWidget::currentItemChanged, this, &TFormPreview::updateModelActions);
    return m_modelsPanel;
}

bool TFormPreview::mayEditTemplates() const
{
    return !m_services.mayEditTemplates || m_services.mayEditTemplates();
}

void TFormPreview::updateModelActions()
{
    // isHidden() tells the panel's own state; isVisible() would also be false while the window
    // itself is not shown yet.
    const bool shown = !m_modelsPanel->isHidden();
    // Editing and making default need a model loaded from this panel, because until then the
    // window may still hold the template it was opened with. Deleting works on the selected node
    // alone, so it does not wait for the load.
    const bool editable = shown && m_modelLoaded && mayEditTemplates();
    action("ActionEditar")->setEnabled(editable);
    action("ActionPredeterminar")->setEnabled(editable);
    action("ActionEliminarInforme")->setEnabled(shown && selectedModel() && mayEditTemplates());
    action("ActionCopiarInforme")->setEnabled(shown);
}

void TFormPreview::showModels(bool shown)
{
    m_modelsPanel->setVisible(shown);
    action("ActionInformes")->setChecked(shown);
    // Opening or closing the panel does not load a model, so the actions that depend on one stay
    // disabled until a node has been loaded.
    m_modelLoaded = false;
    if (shown) {
        try {
            fillModels();
        } catch (const qv::data::DatabaseError &e) {
            // The tree is cleared before the query, so after a failed read the panel stays open
            // without the previous list.
            qv::ui::Dialogs::error(this, i18n::tr("Informes"), e.message());
        }
    }
    updateModelActions();
}

// Builds the row name from a node's caption, the reverse of the cut in fillModels(): with sFilter
// "2", "Moderno" gives "2.Moderno.fr3".
QString TFormPreview::modelName(const QString &model) const
{
    return sFilter + u'.' + model + kFr3;
}

// Finds the language's top-level node or creates it, so callers may ask for the same language
// repeatedly without making duplicates.
QTreeWidgetItem *TFormPreview::languageNode(const QString &language)
{
    for (int i = 0; i < m_models->topLevelItemCount(); ++i)
        if (m_models->topLevelItem(i)->text(0) == language)
            return m_models->topLevelItem(i);
    auto *node = new QTreeWidgetItem(m_models, {language});
    node->setExpanded(language == config(QStringLiteral("Idioma")).toString());
    return node;
}

void TFormPreview::fillModels()
{
    m_models->clear();
    // With sorting on, the tree would reorder itself at each insertion; it is sorted once, after
    // the last row.
    m_models->setSortingEnabled(false);
    const QString prefix = sFilter + u'.';
    // Each language gets a node of its own, so no model is listed under another language.
    for (const QStringList &row : ReportStore(m_services.connection).models(sFilter)) {
        // The row holds the language at 0 and the stored name at 1: "2.Moderno.fr3" loses the
        // prefix "2." and then its last four characters, leaving "Moderno".
        QString caption = row.at(1).mid(prefix.size());
        if (caption.endsWith(kFr3, Qt::CaseInsensitive))
            caption.chop(kFr3.size());
        new QTreeWidgetItem(languageNode(row.at(0)), {caption});
    }
    m_models->setSortingEnabled(true);
    m_models->sortByColumn(0, Qt::AscendingOrder);
    for (int i = 0; i < m_models->topLevelItemCount(); ++i)
        m_models->topLevelItem(i)->setExpanded(m_models->topLevelItem(i)->text(0)
                                               == config(QStringLiteral("Idioma")).toString());
}

// Language nodes have no parent and count as no selection, so callers need a single null check for
// both cases.
QTreeWidgetItem *TFormPreview::selectedModel() const
{
    QTreeWidgetItem *item = m_models->currentItem();
    return item && item->parent() ? item : nullptr;
}

void TFormPreview::loadSelectedModel()
{
    QTreeWidgetItem *item = selectedModel();
    if (!item)
        return;
    try {
        if (!loadTemplate(modelName(item->text(0))))
            return;
    } catch (const qv::report::ReportError &e) {
        return qv::ui::Dialogs::error(this, i18n::tr("Informes"), e.message());
    } catch (const qv::data::DatabaseError &e) {
        return qv::ui::Dialogs::error(this, i18n::tr("Informes"), e.message());
    }
    // Set before prepare(): the template is already in the window, so it can be edited even when
    // preparing its pages fails.
    m_modelLoaded = true;
    if (prepare())
        showPages();
    else
        qv::ui::Dialogs::error(this, i18n::tr("Informes"), m_error);
    updateModelActions();
}

void TFormPreview::ActionPredeterminarExecute()
{
    QTreeWidgetItem *item = selectedModel();
    if (!item || !mayEditTemplates())
        return;
    try {
        // makeDefault() takes the report and the bare caption, whereas remove() takes the full row
        // name.
        ReportStore(m_services.connection).makeDefault(sFilter, item->text(0));
    } catch (const qv::data::DatabaseError &e) {
        qv::ui::Dialogs::error(this, i18n::tr("Predeterminar"), e.message());
    }
}

void TFormPreview::ActionEliminarInformeExecute()
{
    QTreeWidgetItem *item = selectedModel();
    if (!item || !mayEditTemplates())
        return;
    const QString text = i18n::tr("¿Está seguro que desea eliminar el informe seleccionado?") + QStringLiteral("\r\n")
                         + item->text(0);
    if (qv::ui::Dialogs::instance().message(this, QMessageBox::Question, i18n::tr("Eliminar informe"), text,
                                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The row goes first and the node last, so a database error leaves the model listed.
    try {
        ReportStore(m_services.connection).remove(modelName(item->text(0)));
    } catch (const qv::data::DatabaseError &e) {
        return qv::ui::Dialogs::error(this, i18n::tr("Eliminar informe"), e.message());
    }
    // Needs the item's text, so it comes before the delete. When the deleted model is the one
    // loaded, its row is gone and editing is disabled.
    if (m_templateName == modelName(item->text(0)))
        m_modelLoaded = false;
    delete item;
    updateModelActions();
}

// Stores the template the window holds as a new row; the selected model only supplies the name
// suggested in the dialog.
void TFormPreview::ActionCopiarInformeExecute()
{
    // The chosen model's name shows the form a copy's name takes ("2.Moderno.fr3").
    const QTreeWidgetItem *shown = selectedModel();
    const QString chosen = qv::ui::Dialogs::instance().saveFileName(
        this, i18n::tr("Copiar informe"),
        qv::ui::suggestedFile(sPath, shown ? modelName(shown->text(0)) : QFileInfo(sFile).fileName()),
        i18n::tr("Informes") + QStringLiteral(" (") + sFilter + QStringLiteral(".*.fr3)"));
    // Only the name counts: the copy is a row of INFORMES, never a file.
    QString name = QFileInfo(chosen).fileName();
    if (name.isEmpty())
        return;
    if (!name.contains(sFilter + u'.'))
        name.prepend(sFilter + u'.');
    // The test ignores case, so "2.Nuevo.FR3" keeps its ending instead of becoming
    // "2.Nuevo.FR3.fr3".
    if (!name.endsWith(kFr3, Qt::CaseInsensitive))
        name += kFr3;
    const QString title = i18n::tr("Copiar informe");
    try {
        ReportStore store(m_services.connection);
        // A second row of the same name would hide one of the two.
        if (store.read(name)) {
            qv::ui::Dialogs::instance().message(this, QMessageBox::Warning, title,
                                                i18n::tr("Ya existe el informe %1.").arg(name), QMessageBox::Ok,
                                                QMessageBox::Ok);
            return;
        }
        store.insert(name, kCopyLanguage, m_templateData);
    } catch (const qv::data::DatabaseError &e) {
        return qv::ui::Dialogs::error(this, title, e.message());
    }
    // With sFilter "2", "2.Nuevo.fr3" is cut from position 2 to "Nuevo.fr3", then to "Nuevo". The
    // chop needs no check, since the name has its extension by now.
    QString caption = name.mid(sFilter.size() + 1);
    caption.chop(kFr3.size());
    // The first copy of a report creates its language node: without it no model could ever be made.
    QTreeWidgetItem *language = languageNode(kCopyLanguage);
    // languageNode() expands only the configured language, and the new copy must be visible under
    // any other too.
    language->setExpanded(true);
    auto *node = new QTreeWidgetItem(language, {caption});
    // Making the copy current starts the timer, which then loads it from its own row, so later
    // edits apply to the copy.
    m_models->setCurrentItem(node);
}

} // namespace qv::reports
