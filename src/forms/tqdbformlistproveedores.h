#pragma once

#include <QWidget>

// The suppliers list.
class TQDBFormListProveedores : public QWidget
{
    Q_OBJECT
public:
    explicit TQDBFormListProveedores(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("TQDBFormListProveedores"));
    }
};
