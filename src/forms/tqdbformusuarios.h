#pragma once

#include "forms/base/tqdbform.h"

class QLineEdit;

namespace qv::data {
class DataSet;
class DataSource;
} // namespace qv::data
namespace qv::forms {
class DBLookupComboBox;
}

// The user editor: login name, contact data, the group and a new password typed twice. The
// password is stored only as its salted hash; left empty, the stored one stays.
class TQDBFormUsuarios : public TQDBForm
{
    Q_OBJECT
public:
    explicit TQDBFormUsuarios(QWidget *owner);

    qv::data::DataSource *DataSourceMaster = nullptr;
    qv::data::DataSource *DataSourceGrupos = nullptr;
    QLineEdit *EditClaveNueva = nullptr;
    QLineEdit *EditClaveNueva2 = nullptr;
    qv::forms::DBLookupComboBox *ComboBoxGrupo = nullptr;

protected:
    void FormShow() override;
    void FormCloseQuery(bool &canClose) override;

private:
    void createFields();
    void createPasswordGroup();
    // The user's own checks before the save: group chosen, passwords equal, hash written.
    bool loginNameIsFree(qv::data::DataSet &user);
    void forgetFormerLoginName(qv::data::DataSet &user);
    bool checkUser();
    // Closing without OK after edits: the question is asked here, so that a "Yes" saves only
    // through the same checks as OK.
    bool askToSave();
    bool hasEdits() const;
};
