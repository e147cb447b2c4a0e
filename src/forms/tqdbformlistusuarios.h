#pragma once

#include <QWidget>

// The users list.
class TQDBFormListUsuarios : public QWidget
{
    Q_OBJECT
public:
    explicit TQDBFormListUsuarios(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("TQDBFormListUsuarios"));
    }
};
