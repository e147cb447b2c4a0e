#include "core/widgetconfigurator.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>

namespace qv::core {

namespace {
// Where a header item keeps its Spanish caption.
constexpr int kNativeRole = Qt::UserRole + 0x5156;
} // namespace

WidgetConfigurator::WidgetConfigurator(Translate translate, TaxLabels labels)
    : m_translate(std::move(translate))
    , m_labels(std::move(labels))
{
}

void WidgetConfigurator::configure(QObject *root) const
{
    if (!root)
        return;
    if (auto *w = qobject_cast<QWidget *>(root); w && w->isWindow())
        w->setWindowTitle(caption(w, "qvNativeTitle", w->windowTitle(), false));
    configureOne(root);
    for (QObject *child : root->children())
        configure(child);
}

QString WidgetConfigurator::caption(QObject *object, const char *slot, const QString &current, bool withLabels) const
{
    QVariant native = object->property(slot);
    if (!native.isValid()) {
        native = current;
        object->setProperty(slot, native);
    }
    const QString translated = m_translate(native.toString());
    return withLabels ? m_labels.apply(translated) : translated;
}

void WidgetConfigurator::configureOne(QObject *object) const
{
    if (auto *action = qobject_cast<QAction *>(object)) {
        if (!action->isSeparator())
            action->setText(caption(action, "qvNativeText", action->text(), false));
    } else if (auto *label = qobject_cast<QLabel *>(object)) {
        if (label->textFormat() != Qt::RichText && !label->text().isEmpty())
            label->setText(caption(label, "qvNativeText", label->text(), true));
    } else if (auto *check = qobject_cast<QCheckBox *>(object)) {
        check->setText(caption(check, "qvNativeText", check->text(), true));
    } else if (auto *tool = qobject_cast<QToolButton *>(object)) {
        if (!tool->defaultAction())
            tool->setText(caption(tool, "qvNativeText", tool->text(), false));
    } else if (auto *button = qobject_cast<QAbstractButton *>(object)) {
        button->setText(caption(button, "qvNativeText", button->text(), false));
    } else if (auto *group = qobject_cast<QGroupBox *>(object)) {
        group->setTitle(caption(group, "qvNativeText", group->title(), false));
    } else if (auto *menu = qobject_cast<QMenu *>(object)) {
        menu->setTitle(caption(menu, "qvNativeText", menu->title(), false));
    } else if (auto *tabs = qobject_cast<QTabWidget *>(object)) {
        for (int i = 0; i < tabs->count(); ++i) {
            QWidget *page = tabs->widget(i);
            tabs->setTabText(i, caption(page, "qvNativeTab", tabs->tabText(i), false));
        }
    } else if (auto *table = qobject_cast<QTableWidget *>(object)) {
        for (int c = 0; c < table->columnCount(); ++c) {
            QTableWidgetItem *item = table->horizontalHeaderItem(c);
            if (!item)
                continue;
            QVariant native = item->data(kNativeRole);
            if (!native.isValid()) {
                native = item->text();
                item->setData(kNativeRole, native);
            }
            item->setText(m_labels.apply(m_translate(native.toString())));
        }
    } else if (auto *tree = qobject_cast<QTreeWidget *>(object)) {
        if (QTreeWidgetItem *header = tree->headerItem())
            for (int c = 0; c < header->columnCount(); ++c) {
                QVariant native = header->data(c, kNativeRole);
                if (!native.isValid()) {
                    native = header->text(c);
                    header->setData(c, kNativeRole, native);
                }
                header->setText(c, m_labels.apply(m_translate(native.toString())));
            }
    }
}

} // namespace qv::core
