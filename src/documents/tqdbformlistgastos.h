#pragma once

#include <QWidget>

// The purchase-invoices list.
class TQDBFormListGastos : public QWidget
{
    Q_OBJECT
public:
    explicit TQDBFormListGastos(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("TQDBFormListGastos"));
    }
};
