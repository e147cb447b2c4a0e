#pragma once

#include <QWidget>

// The user-groups list.
class TQDBFormListGrupos : public QWidget
{
    Q_OBJECT
public:
    explicit TQDBFormListGrupos(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("TQDBFormListGrupos"));
    }
};
