#pragma once

#include <QWidget>

// The sales-invoices list.
class TQDBFormListIngresos : public QWidget
{
    Q_OBJECT
public:
    explicit TQDBFormListIngresos(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("TQDBFormListIngresos"));
    }
};
