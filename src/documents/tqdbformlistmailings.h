#pragma once

#include "forms/base/tqdbformlist.h"

class TQDBFormMailings;

// "Envío de noticias": the newsletters. "Enviar" opens the focused newsletter in send mode,
// and only while it is not finished.
class TQDBFormListMailings : public TQDBFormList
{
    Q_OBJECT
public:
    explicit TQDBFormListMailings(QWidget *parent = nullptr);

    TQDBFormMailings *editor() const;
    void ActionEnviarExecute();
    // "Enviar" is offered while the focused newsletter is not finished.
    void ActionEnviarUpdate();

private:
    void shapeGrid();
    bool m_gridShaped = false;
};
