#pragma once

#include <QWidget>

// The scheduled-invoices list.
class TQDBFormListIngresosProgramados : public QWidget
{
    Q_OBJECT
public:
    explicit TQDBFormListIngresosProgramados(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("TQDBFormListIngresosProgramados"));
    }
};
