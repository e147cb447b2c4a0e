/*
 * Builds the shared parts of record editors and adjusts the lists that go with them. The add
 * functions create a control, bind it to the form's master source and place it in the layout
 * control, so source and layout must exist first. The page functions work on the tab widget the
 * layout makes from the groups, and do nothing while there is none. The list functions set column
 * captions and wrap the grid's SQL to show names beside codes.
 */
#include "forms/editorkit.h"

#include "core/datamodulemain.h"
#include "forms/base/dbcontrols.h"
#include "forms/base/formhelpers.h"
#include "forms/base/tqdbform.h"
#include "forms/base/tqdbformlist.h"
#include "forms/dblookupcombo.h"
#include "forms/base/dbeditors.h"
#include "platform/data/dataset.h"
#include "platform/data/dialect.h"
#include "platform/data/datasource.h"
#include "platform/data/field.h"
#include "platform/data/pagedtablemodel.h"
#include "platform/ui/commandicons.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/layoutcontrol.h"

#include <QBoxLayout>
#include <QHash>
#include <QPushButton>
#include <QTabWidget>

namespace qv::forms {

namespace {

// Creates, names, binds and lays out one control. Prefix "Edit" and field "Nombre" give the
// control "EditNombre" and the layout item "LayoutEditNombre". A null group is passed on to
// addItem as it is.
template<typename Control>
Control *addBound(TQDBForm &form, const QString &prefix, const QString &field, const QString &caption,
                  qv::ui::LayoutGroup *group)
{
    auto *control = new Control;
    control->setObjectName(prefix + field);
    control->setBinding(form.dataSourceMaster(), field);
    form.dxLayoutControl->addItem(QStringLiteral("Layout") + prefix + field, caption, control, group);
    return control;
}

} // namespace

// The source is a QObject child of the form and is destroyed with it.
qv::data::DataSource *addMasterSource(TQDBForm &form)
{
    auto *source = new qv::data::DataSource(&form);
    source->setObjectName(QStringLiteral("DataSourceMaster"));
    return source;
}

// Needs a QBoxLayout already set on the form, because the static_cast below does not check the
// type. The buttons are appended at its end.
void addCloseButtons(TQDBForm &form)
{
    QHBoxLayout *buttons = buttonRow(
        form, {{QStringLiteral("ButtonAceptar"), QStringLiteral("Aceptar")}, {QStringLiteral("ButtonCancelar"), QStringLiteral("Cancelar")}});
    form.findChild<QPushButton *>(QStringLiteral("ButtonAceptar"))->setDefault(true);
    static_cast<QBoxLayout *>(form.layout())->addLayout(buttons);
}

// The returned row belongs to no layout yet, so the caller has to add it to one; the buttons
// themselves are already children of `parent`.
QHBoxLayout *buttonRow(QWidget &parent, const QList<std::pair<QString, QString>> &buttons)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    for (const auto &[name, caption] : buttons) {
        auto *button = new QPushButton(caption, &parent);
        button->setObjectName(name);
        // Pictures are chosen by object name, not by caption; a button with another name shows its
        // caption only. The table is built once and shared by later calls.
        static const QHash<QString, qv::ui::ButtonPicture> pictures = {
            {QStringLiteral("ButtonAceptar"), qv::ui::ButtonPicture::Aceptar},
            {QStringLiteral("ButtonCancelar"), qv::ui::ButtonPicture::Cancelar},
            {QStringLiteral("ButtonActualizar"), qv::ui::ButtonPicture::Actualizar}};
        if (const auto picture = pictures.constFind(name); picture != pictures.constEnd())
            qv::ui::setButtonPicture(button, *picture);
        row->addWidget(button);
    }
    return row;
}

// Cancel gives false just as No does, so a caller cannot tell the two apart.
bool confirmed(QWidget *parent, const QString &title, const QString &question)
{
    return qv::ui::Dialogs::instance().message(parent, QMessageBox::Question, title, question,
                                               QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No)
           == QMessageBox::Yes;
}

DBEdit *addEdit(TQDBForm &form, const QString &field, const QString &caption, qv::ui::LayoutGroup *group)
{
    return addBound<DBEdit>(form, QStringLiteral("Edit"), field, caption, group);
}

DBMailEdit *addMailEdit(TQDBForm &form, const QString &field, const QString &caption, qv::ui::LayoutGroup *group)
{
    return addBound<DBMailEdit>(form, QStringLiteral("Edit"), field, caption, group);
}

DBMemo *addMemo(TQDBForm &form, const QString &field, const QString &caption, qv::ui::LayoutGroup *group)
{
    return addBound<DBMemo>(form, QStringLiteral("Memo"), field, caption, group);
}

DBCheckBox *addCheck(TQDBForm &form, const QString &field, const QString &caption, qv::ui::LayoutGroup *group)
{
    // The caption goes on the check box itself, so the layout item gets an empty one; otherwise
    // the text would appear twice.
    DBCheckBox *check = addBound<DBCheckBox>(form, QStringLiteral("Check"), field, QString(), group);
    check->setText(caption);
    return check;
}

DBLookupCombo *addLookup(TQDBForm &form, const QString &field, const QString &caption, qv::data::DataSet *list,
                         const QString &keyField, const QString &displayField, qv::ui::LayoutGroup *group)
{
    // `field` is the column of the edited record that receives the value, while keyField and
    // displayField are columns of `list`.
    DBLookupCombo *combo = addBound<DBLookupCombo>(form, QStringLiteral("Combo"), field, caption, group);
    combo->setLookup(list, keyField, displayField);
    return combo;
}

bool keyFieldsFilled(TQDBForm &form, const QStringList &keyFields, bool &canClose)
{
    const qv::data::DataSource *source = form.dataSourceMaster();
    const qv::data::DataSet *data = source ? source->dataSet() : nullptr;
    // The check applies only to an OK close on an active dataset; a Tag of 3, the delete case, and
    // a cancelled form pass without a message.
    if (form.modalResult() != TQDBForm::mrOk || form.Tag() == 3 || !data || !data->isActive())
        return true;
    QStringList captions;
    QString first;
    for (const QString &name : keyFields) {
        const qv::data::Field *f = data->findField(name);
        // A value of spaces alone counts as empty. A name the dataset has no field for is skipped
        // and does not block the close.
        if (f && f->asString().trimmed().isEmpty()) {
            captions << TQDBForm::fieldCaption(*data, name);
            if (first.isEmpty())
                first = name;
        }
    }
    if (captions.isEmpty())
        return true;
    // The message names every empty key field at once, and then the focus goes to the first of
    // them in the order of keyFields.
    dm().qShowMessage(TQDBForm::requiredFieldsMessage(captions));
    form.focusField(*data, first);
    // The result is cleared together with canClose, or the form would stay open while still
    // holding the OK of the refused close.
    form.setModalResult(TQDBForm::mrNone);
    canClose = false;
    return false;
}

qv::ui::LayoutGroup *addPage(TQDBForm &form, const QString &name, const QString &caption)
{
    // The first page creates the tab group; later pages find it by name and join it, so the tabs
    // come in the order of the calls.
    qv::ui::LayoutGroup *tabs = form.dxLayoutControl->group(QStringLiteral("dxLayoutGroupTabs"));
    if (!tabs)
        tabs = form.dxLayoutControl->addGroup(QStringLiteral("dxLayoutGroupTabs"), QString(),
                                             qv::ui::LayoutGroup::Kind::Tabs);
    return form.dxLayoutControl->addGroup(name, caption, qv::ui::LayoutGroup::Kind::Plain, tabs);
}

QTabWidget *pageTabs(const TQDBForm &form)
{
    return form.dxLayoutControl->findChild<QTabWidget *>(QStringLiteral("dxLayoutGroupTabs"));
}

void hookPages(TQDBForm &form, const std::function<void(const QString &page)> &shown)
{
    QTabWidget *tabs = pageTabs(form);
    // The mark sits on the tab widget itself, so calling again for the same tabs does not connect
    // twice, while newly made tabs lack it and are hooked. For tabs already hooked, the `shown` of
    // a later call is ignored.
    if (!tabs || tabs->property("qvPagesHooked").toBool())
        return;
    tabs->setProperty("qvPagesHooked", true);
    // The form is the connection's context, so the callback is dropped when the form is destroyed.
    // An index without a page, such as -1 when the last tab goes, calls nothing.
    QObject::connect(tabs, &QTabWidget::currentChanged, &form, [tabs, shown](int index) {
        if (QWidget *page = tabs->widget(index))
            shown(page->objectName());
    });
}

void setColumnCaptions(TQDBFormList &list, const QList<std::pair<QString, QString>> &captions)
{
    qv::data::PagedTableModel *model = list.dxServerModeFireDACDataSource1;
    // The captions are captured by value because the lambda outlives this call: it runs now and
    // after each model reset. Columns the model does not have are skipped, so before the columns
    // are known the first run may set nothing.
    const auto apply = [model, captions] {
        for (const auto &[column, caption] : captions)
            if (const int section = model->columnOf(column); section >= 0)
                model->setHeaderData(section, Qt::Horizontal, caption);
    };
    QObject::connect(model, &QAbstractItemModel::modelReset, &list, apply);
    apply();
}

void showLookupNames(TQDBFormList &list, const QList<LookupName> &lookups)
{
    using qv::data::Dialect;
    // Table and column names cannot be bound as SQL parameters and become part of the text, so
    // each one goes through checkedIdentifier first.
    const QString own = Dialect::checkedIdentifier(list.sTabla);
    QString columns = QStringLiteral("qv_own.*");
    QString joins;
    for (int n = 0; n < lookups.size(); ++n) {
        const LookupName &l = lookups.at(n);
        // A numbered alias per lookup lets the same table be joined more than once.
        const QString alias = QStringLiteral("qv_name%1").arg(n);
        const QString key = Dialect::checkedIdentifier(l.keyField);
        columns += QStringLiteral(", %1.%2 AS %3")
                       .arg(alias, Dialect::checkedIdentifier(l.nameField), Dialect::checkedIdentifier(l.column));
        // A LEFT JOIN keeps rows whose code is null or has no match; an inner join would drop them
        // from the list. The key should be unique in the joined table, since two matches would
        // show the list's row twice.
        joins += QStringLiteral(" LEFT JOIN %1 %2 ON %2.%3 = qv_own.%3").arg(Dialect::checkedIdentifier(l.table), alias, key);
        // The name tells what the code does: whoever may not see the code may not see its name.
        list.hideWithField(l.column, l.keyField);
        list.addLookedUpName({l.column, l.keyField, l.table, l.nameField});
    }
    // Wrapped under the table's own name, so searches, rights and sorting name the columns
    // as they do in the table.
    list.setGridSql(QStringLiteral("SELECT * FROM (SELECT %1 FROM %2 qv_own%3) %2").arg(columns, own, joins));
}

void setPageState(TQDBForm &form, const QString &page, bool visible, bool enabled)
{
    QTabWidget *tabs = pageTabs(form);
    // The page is searched for by object name at any depth, and indexOf then gives -1 unless the
    // widget found is a tab page itself. Before the tabs exist the call has no effect, so it has
    // to be made once they are laid out.
    QWidget *widget = tabs ? tabs->findChild<QWidget *>(page) : nullptr;
    const int index = widget ? tabs->indexOf(widget) : -1;
    if (index < 0)
        return;
    tabs->setTabVisible(index, visible);
    tabs->setTabEnabled(index, enabled);
}

void setPartyListColumns(TQDBFormList &list, const QString &keyField,
                         const QList<std::pair<QString, QString>> &ownCaptions)
{
    QList<std::pair<QString, QString>> captions{{keyField, QStringLiteral("Código")},
                                                {QStringLiteral("NombreComercial"), QStringLiteral("Nombre Comercial")},
                                                {QStringLiteral("Direccion"), QStringLiteral("Dirección")},
                                                {QStringLiteral("CodigoPostal"), QStringLiteral("Código postal")},
                                                {QStringLiteral("SinIVA"), QStringLiteral("Sin IVA")},
                                                {QStringLiteral("Telefono"), QStringLiteral("Teléfono")},
                                                {QStringLiteral("Movil"), QStringLiteral("Móvil")},
                                                {QStringLiteral("NumeroCuenta"), QStringLiteral("IBAN")},
                                                {QStringLiteral("ID_FORMAS_PAGO"), QStringLiteral("Código forma de pago")},
                                                {QStringLiteral("NombreFormaPago"), QStringLiteral("Forma de pago")},
                                                {QStringLiteral("Pais"), QStringLiteral("País")}};
    // The list's own captions come last and are applied in order, so one for a column named above
    // replaces the shared caption. Shared columns that a list lacks do no harm, as
    // setColumnCaptions passes over them.
    setColumnCaptions(list, captions + ownCaptions);
}

} // namespace qv::forms
