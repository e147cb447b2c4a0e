/*
 * Edits one user: login name, contact data, group and an optional new password. On closing,
 * FormCloseQuery() first settles through askToSave() whether to save, then runs checkUser(), and
 * calls the base, which saves, only if neither refuses. checkUser() takes the group first, then
 * the login name, then the password, whose hash goes into Clave. The typed passwords live in two
 * edits outside the record, so hasEdits() has to look at them separately.
 */
#include "forms/tqdbformusuarios.h"

#include "core/datamodulemain.h"
#include "forms/base/dbcontrols.h"
#include "forms/base/formhelpers.h"
#include "forms/editorkit.h"
#include "forms/base/tqdbformlist.h"
#include "forms/base/dbeditors.h"
#include "forms/tqdbformlistusuarios.h"
#include "platform/crypto/passwordhash.h"
#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/dataset.h"
#include "platform/data/datasource.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/layoutcontrol.h"

#include <QLineEdit>
#include <QVBoxLayout>

using qv::forms::dm;

TQDBFormUsuarios::TQDBFormUsuarios(QWidget *owner)
    : TQDBForm(owner)
{
    setObjectName(QStringLiteral("FormUsuarios"));
    setWindowTitle(QStringLiteral("Usuarios"));
    DataSourceMaster = new qv::data::DataSource(this);
    DataSourceMaster->setObjectName(QStringLiteral("DataSourceMaster"));
    DataSourceGrupos = new qv::data::DataSource(this);
    DataSourceGrupos->setObjectName(QStringLiteral("DataSourceGrupos"));
    // Both methods bind controls to DataSourceMaster, so it must exist before they run.
    createFields();
    createPasswordGroup();
    qv::forms::addCloseButtons(*this);
}

void TQDBFormUsuarios::createFields()
{
    // Field names are plain ASCII, but captions such as "Código:" are not, hence fromLatin1() for
    // the one and fromUtf8() for the other.
    const std::pair<const char *, const char *> fields[] = {
        {"ID_USUARIOS", "Código:"}, {"NIF", "Usuario:"}, {"Nombre", "Nombre:"}, {"Email", "Email:"}};
    for (const auto &[field, caption] : fields) {
        auto *edit = new qv::forms::DBEdit;
        edit->setObjectName(QStringLiteral("Edit") + QString::fromLatin1(field));
        edit->setBinding(DataSourceMaster, QString::fromLatin1(field));
        dxLayoutControl->addItem(QStringLiteral("Layout") + edit->objectName(), QString::fromUtf8(caption), edit);
    }
    ComboBoxGrupo = new qv::forms::DBLookupComboBox;
    ComboBoxGrupo->setObjectName(QStringLiteral("ComboBoxGrupo"));
    ComboBoxGrupo->setBinding(DataSourceMaster, QStringLiteral("ID_GRUPOS"));
    dxLayoutControl->addItem(QStringLiteral("LayoutComboBoxGrupo"), QStringLiteral("Grupo:"), ComboBoxGrupo);
}

void TQDBFormUsuarios::createPasswordGroup()
{
    qv::ui::LayoutGroup *group = dxLayoutControl->addGroup(QStringLiteral("LayoutGroupClave"),
                                                           QStringLiteral("Establecer contraseña de acceso"));
    // Pointers to the members let the loop store each new edit in its own field. These are plain
    // QLineEdits without a binding, so what is typed does not reach the record before checkUser()
    // has hashed it.
    const std::pair<QLineEdit **, const char *> edits[] = {{&EditClaveNueva, "EditClaveNueva"},
                                                           {&EditClaveNueva2, "EditClaveNueva2"}};
    for (const auto &[edit, name] : edits) {
        *edit = new QLineEdit;
        (*edit)->setObjectName(QString::fromLatin1(name));
        (*edit)->setEchoMode(QLineEdit::Password);
    }
    dxLayoutControl->addItem(QStringLiteral("LayoutEditClaveNueva"), QStringLiteral("Nueva contraseña:"), EditClaveNueva,
                             group);
    dxLayoutControl->addItem(QStringLiteral("LayoutEditClaveNueva2"), QStringLiteral("Repita la contraseña:"),
                             EditClaveNueva2, group);
    auto *observaciones = new qv::forms::DBEdit;
    observaciones->setObjectName(QStringLiteral("EditObservaciones"));
    observaciones->setBinding(DataSourceMaster, QStringLiteral("Observaciones"));
    dxLayoutControl->addItem(QStringLiteral("LayoutEditObservaciones"), QStringLiteral("Observaciones:"), observaciones);
}

void TQDBFormUsuarios::FormShow()
{
    TQDBForm::FormShow();
    // Groups made since the list opened can be chosen; a password typed for another user never
    // shows again.
    if (auto *list = qobject_cast<TQDBFormListUsuarios *>(ownerList()))
        list->OpenGrupos();
    // The groups' dataset reaches this window from its list only once it is shown.
    ComboBoxGrupo->setListSource(DataSourceGrupos->dataSet(), QStringLiteral("ID_GRUPOS"), QStringLiteral("Nombre"));
    EditClaveNueva->clear();
    EditClaveNueva2->clear();
}

void TQDBFormUsuarios::FormCloseQuery(bool &canClose)
{
    // With Tag() 3 neither the question nor the checks run, and the base decides alone.
    if (Tag() != 3) {
        // A "Yes" in askToSave() sets the result to mrOk, so the test below then runs the same
        // checks as for the OK button. After a "No", or without edits, the result is still not
        // mrOk and the checks are skipped.
        if (modalResult() != mrOk && !askToSave()) {
            canClose = false;
            return;
        }
        // A refused close never reaches the base, which would save.
        if (modalResult() == mrOk && !checkUser()) {
            // Without this reset the refused OK would stand, and closing the window by other means
            // would count as an OK and skip the question.
            setModalResult(mrNone);
            canClose = false;
            return;
        }
    }
    TQDBForm::FormCloseQuery(canClose);
}

bool TQDBFormUsuarios::hasEdits() const
{
    const qv::data::DataSet *user = DataSourceMaster->dataSet();
    // A change may be already posted but not yet saved, or still sit in the record being edited;
    // either one counts.
    const bool changed = user && user->isActive() && (user->changeCount() > 0 || user->modified());
    // A password typed alone counts as an edit although the record itself is unchanged.
    return changed || !EditClaveNueva->text().isEmpty() || !EditClaveNueva2->text().isEmpty();
}

bool TQDBFormUsuarios::askToSave()
{
    // True means that the close may go on, not that there is something to save.
    if (!hasEdits())
        return true;
    const auto answer = qv::ui::Dialogs::question(this, windowTitle(), dm().qLocalize(QStringLiteral("¿Desea guardar los cambios?")),
                                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                                  QMessageBox::Yes);
    if (answer == QMessageBox::Cancel)
        return false;
    if (answer == QMessageBox::Yes) {
        setModalResult(mrOk);
        return true;
    }
    // "No": the edit is dropped here, so the base has nothing left to ask about.
    qv::data::DataSet *user = DataSourceMaster->dataSet();
    // cancel() drops the record still being edited, then cancelUpdates() drops the changes already
    // posted. The typed passwords need no step of their own, as only checkUser() carries them into
    // the record and it does not run after a "No".
    if (user && user->isActive()) {
        if (user->state() != qv::data::DataSetState::Browse)
            user->cancel();
        user->cancelUpdates();
    }
    return true;
}

bool TQDBFormUsuarios::loginNameIsFree(qv::data::DataSet &user)
{
    // A login name belongs to one user: the login could not tell two of them apart. An empty
    // one is no name at all (that user cannot log in), and many users may be without one.
    try {
        // The name as typed, not only as the edit last handed it over.
        emit DataSourceMaster->updateData();
        const QString login = user.value(QStringLiteral("NIF")).toString();
        if (login.isEmpty()) {
            // An empty text is turned into null. A name that is null already is left alone, so the
            // record is not put into editing for nothing.
            if (!user.value(QStringLiteral("NIF")).isNull()) {
                DataSourceMaster->edit();
                user.setValue(QStringLiteral("NIF"), QVariant());
            }
            return true;
        }
        // Changing a user, its own row (under the code it had) is no other user.
        QString sql = QStringLiteral("SELECT MIN(ID_USUARIOS) FROM USUARIOS WHERE NIF = :nif");
        QVariantMap values{{QStringLiteral("nif"), login}};
        // If user 05 is being renumbered to 09, the table still holds the row as 05. Leaving out
        // 09 would find the user's own row and report the name as taken, so the old code is the
        // one bound.
        if (Tag() == 2) {
            sql += QStringLiteral(" AND ID_USUARIOS <> :own");
            values.insert(QStringLiteral("own"), sOldKeyValue);
        }
        // MIN() gives one row in any case: null when nobody else has the name, otherwise the
        // lowest code among those who do.
        const QVariant other = dm().Connection->selectValue(sql, values);
        if (other.isNull())
            return true;
        dm().qShowMessage(dm().qLocalize(QStringLiteral("Error: El nombre de usuario %1 ya lo tiene otro usuario.")).arg(login));
    } catch (const qv::data::DatabaseError &e) {
        dm().qShowMessage(e.message());
    }
    // Reached when the name is taken and also after a database error: if the check cannot be made,
    // the save is refused.
    return false;
}

void TQDBFormUsuarios::forgetFormerLoginName(qv::data::DataSet &user)
{
    // The name shared before login names became unique lets the user in only until they get another.
    qv::data::Field *former = user.findField(QStringLiteral("NIFAnterior"));
    const qv::data::Field *login = user.findField(QStringLiteral("NIF"));
    // Nothing is cleared when the table has no NIFAnterior, when it is null already, or when the
    // login name is the same as before.
    if (!former || former->isNull() || !login || login->value() == login->oldValue())
        return;
    DataSourceMaster->edit();
    former->setValue(QVariant());
}

bool TQDBFormUsuarios::checkUser()
{
    qv::data::DataSet *user = DataSourceMaster->dataSet();
    // Without an open, writable record there is nothing to check, so the close is not held up.
    if (!user || !user->isActive() || user->readOnly())
        return true;
    // toString() turns a null into an empty text, so a group never chosen and an emptied one are
    // both refused.
    if (user->value(QStringLiteral("ID_GRUPOS")).toString().isEmpty()) {
        dm().qShowMessage(dm().qLocalize(QStringLiteral("Error: Debe seleccionar un grupo de trabajo para el usuario.")));
        return false;
    }
    if (!loginNameIsFree(*user))
        return false;
    // Has to follow loginNameIsFree(), which brings the name as typed into the record; earlier,
    // NIF could still equal its old value and the former name would be kept.
    forgetFormerLoginName(*user);
    const QString password = EditClaveNueva->text();
    if (password.isEmpty())
        return true;
    if (password != EditClaveNueva2->text()) {
        dm().qShowMessage(dm().qLocalize(QStringLiteral("Error: Las contraseñas no coinciden.")));
        return false;
    }
    const QString hashed = qv::crypto::PasswordHash::hash(password);
    // An empty hash means failure; stopping here keeps it from replacing the stored one in Clave.
    if (hashed.isEmpty()) {
        dm().qShowMessage(dm().qLocalize(QStringLiteral("Error: No se ha podido cifrar la contraseña.")));
        return false;
    }
    try {
        // This changes only the record in memory. The base does the saving once FormCloseQuery()
        // goes on, and a DatabaseError here refuses the close instead.
        DataSourceMaster->edit();
        user->setValue(QStringLiteral("Clave"), hashed);
    } catch (const qv::data::DatabaseError &e) {
        dm().qShowMessage(e.message());
        return false;
    }
    return true;
}
