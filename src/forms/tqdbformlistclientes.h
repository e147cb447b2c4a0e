#pragma once

#include <QWidget>

// The customers list.
class TQDBFormListClientes : public QWidget
{
    Q_OBJECT
public:
    explicit TQDBFormListClientes(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("TQDBFormListClientes"));
    }
};
