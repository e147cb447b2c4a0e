#pragma once

#include <QWidget>

// The quotes list.
class TQDBFormListPresupuestos : public QWidget
{
    Q_OBJECT
public:
    explicit TQDBFormListPresupuestos(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("TQDBFormListPresupuestos"));
    }
};
