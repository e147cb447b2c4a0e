#pragma once

#include "forms/base/listfilter.h"

#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qv::forms {

// The filter box above a list's grid: a column, what it is compared by and the value(s) make a
// condition ("Filtrar" or Enter adds it to the filter); the active filter reads as words beside
// "Quitar filtro", which drops it. The bar only asks: the list decides and shows the outcome.
class ListFilterBar : public QWidget
{
    Q_OBJECT
public:
    explicit ListFilterBar(QWidget *parent = nullptr);

    // The columns offered, the chosen one kept when it is still there.
    void setColumns(const QList<FilterColumn> &columns);
    // Chooses a column and puts the cursor in its value (the grid's header menu).
    void chooseColumn(const QString &field);
    // The active filter in words; empty: there is none.
    void showFilter(const QString &description);

    // The condition the controls hold; none, after saying why, when a value cannot be read.
    std::optional<FilterCondition> typedCondition();

    QComboBox *ComboFiltroCampo = nullptr;
    QComboBox *ComboFiltroOperador = nullptr;
    QLineEdit *EditFiltroValor = nullptr;
    QLabel *LabelFiltroHasta = nullptr;
    QLineEdit *EditFiltroHasta = nullptr;
    QPushButton *ButtonFiltrar = nullptr;
    QLabel *LabelFiltro = nullptr;
    QPushButton *ButtonQuitarFiltro = nullptr;

protected:
    // Enter in a value adds the condition: the window's own Enter (open the record) waits; Esc in
    // an open drop-down closes the drop-down only.
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void conditionAdded(const qv::forms::FilterCondition &condition);
    void filterCleared();

private:
    std::optional<FilterColumn> chosenColumn() const;
    void fillOperators();
    void showValueBoxes();
    void addTypedCondition();
    std::optional<QVariant> readValue(QLineEdit *box, const FilterColumn &column);

    QList<FilterColumn> m_columns;
};

} // namespace qv::forms
