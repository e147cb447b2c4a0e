/*
 * Drives the document list form and its editor through their actions, buttons and scripted
 * dialogs, then compares the results on each side: the row in BINARIOS, the blob in the storage,
 * the local copy and what the form shows. The tests that touch the storage first describe it in
 * environment variables through useStorage, then build the fixture, and most of them create the
 * container before a form uploads anything. Tests with a backend column run once against a folder
 * and once against azurite. The variables belong to the whole process, so cleanup removes them
 * after each run.
 */
#include "../base/formstestkit.h"

#include "core/services/cloudblobs.h"
#include "forms/attachmentfiles.h"
#include "forms/attachmentpreview.h"
#include "forms/tqdbformdocumentos.h"
#include "forms/tqdbformlistdocumentos.h"
#include "platform/data/clientdataset.h"
#include "platform/data/pagedtablemodel.h"
#include "support/scripteddialogs.h"
#include "support/services.h"

#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using qv::test::FormsFixture;

namespace {

// The storage of one test: the folder store or azurite, under a container of its own.
void useStorage(const QString &backend, const QByteArray &folder = {})
{
    // A new random user on each call keeps blobs left by an earlier run out of this one. The
    // number is written in base 16, so 255 would give "docsff".
    qputenv("QUORVEL_STORAGE_EMBEDDEDUSER", "docs" + QByteArray::number(QRandomGenerator::global()->generate(), 16));
    if (backend == QLatin1String("folder")) {
        // The folder case sets no account values. It removes the key so that one inherited from
        // the calling shell does not stay in force.
        qunsetenv("QUORVEL_STORAGE_ACCOUNTKEY");
    } else {
        // The four azurite variables have to be set together: REQUIRE_STORAGE looks at the blob
        // endpoint only, and an unset one would be copied here as an empty value.
        qputenv("QUORVEL_STORAGE_ACCOUNTNAME", qgetenv("QV_AZURITE_ACCOUNT"));
        qputenv("QUORVEL_STORAGE_ACCOUNTKEY", qgetenv("QV_AZURITE_KEY"));
        qputenv("QUORVEL_STORAGE_BLOBENDPOINT", qgetenv("QV_AZURITE_BLOB"));
        qputenv("QUORVEL_STORAGE_TABLEENDPOINT", qgetenv("QV_AZURITE_TABLE"));
        qputenv("QUORVEL_STORAGE_TIMEOUTMS", "5000");
    }
    // Without a folder the variable is removed, not set to an empty text, so a value set earlier
    // cannot survive.
    if (folder.isEmpty())
        qunsetenv("QUORVEL_STORAGE_FOLDER");
    else
        qputenv("QUORVEL_STORAGE_FOLDER", folder);
}

// The folder row passes straight through; the cloud row needs a non-empty QV_AZURITE_BLOB. The if
// has neither braces nor a final semicolon, so use it as a whole statement and never put an else
// after it.
#define REQUIRE_STORAGE(backend)                                                                  \
    if (backend == QLatin1String("cloud"))                                                        \
    QV_REQUIRE_SERVICE(!qEnvironmentVariable("QV_AZURITE_BLOB").isEmpty(), "azurite")

// The strings must match the ones compared above: useStorage treats anything other than "folder"
// as azurite, while REQUIRE_STORAGE checks for the service only on "cloud".
void addStorages()
{
    QTest::addColumn<QString>("backend");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("cloud") << QStringLiteral("cloud");
}

// The stored blob's bytes; empty when there is none.
QByteArray blob(FormsFixture &f, const QString &name)
{
    // A missing blob and a stored blob of zero bytes both come back empty, so the tests upload
    // content that is not empty.
    const auto stream = DownloadBlobStream(f.dm().AzureConnectionInfo(), f.dm().sWLUser, name);
    return stream ? stream->data() : QByteArray();
}

// The file is closed, and so flushed, when the QFile goes out of scope on return. The path
// returned is valid only while the temporary folder exists.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return file.fileName();
}

// Identifiers are padded to six digits, so a count of 6 gives 000001 to 000006. The rows belong to
// client 0009 and get no blob here.
void addRows(FormsFixture &f, int count)
{
    for (int i = 1; i <= count; ++i)
        f.exec(QStringLiteral("INSERT INTO BINARIOS (ID_BINARIOS, Nombre, ID_TABLA, ID_CLAVE) VALUES (:id, 'viejo.txt', 'CLIENTES', '0009')"),
               {{QStringLiteral("id"), QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'))}});
}

// The cast is unchecked: pFormEdit must already point to the document editor, so the tests trigger
// insert, edit or delete first.
TQDBFormDocumentos *editor(TQDBFormListDocumentos &list)
{
    return static_cast<TQDBFormDocumentos *>(list.pFormEdit);
}

// The answer is queued before the click because click() runs the button's handler before it
// returns, and a file dialog opened there would otherwise find no answer waiting.
void load(TQDBFormListDocumentos &list, const QString &file)
{
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerFile(file);
    editor(list)->ButtonCargar->click();
}

} // namespace

class tst_Documentos : public QObject
{
    Q_OBJECT
private slots:
    void blobNames_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("blob");
        // The blob name is the identifier plus the last extension of the file name; the rest of
        // the name is dropped.
        QTest::newRow("plain") << "000007" << "Contrato firmado.pdf" << "000007.pdf";
        QTest::newRow("last extension") << "000007" << "copia.tar.gz" << "000007.gz";
        // Only a point after the last separator starts an extension, and the backslash counts as a
        // separator too. Here the last point is in "docs.v2", so nothing is added.
        QTest::newRow("point in a Windows folder") << "000007" << "C:\\docs.v2\\informe" << "000007";
        QTest::newRow("point in a folder") << "000007" << "carpeta.d/archivo" << "000007";
        QTest::newRow("no name") << "000007" << "" << "000007";
        // An extension with a space in it is left out whole instead of being trimmed.
        QTest::newRow("odd extension") << "000007" << "nota.p df" << "000007";
        // An identifier with path parts gives an empty name, not a shortened one, since joined to
        // a folder it could lead to a different place.
        QTest::newRow("path in the identifier") << "../000007" << "a.pdf" << "";
        QTest::newRow("folder in the identifier") << "sub/000007" << "a.pdf" << "";
    }
    void blobNames()
    {
        QFETCH(QString, id);
        QFETCH(QString, nombre);
        QFETCH(QString, blob);
        QCOMPARE(qv::forms::attachmentBlobName(id, nombre), blob);
    }

    void attachReplaceDelete_data() { addStorages(); }
    // One record goes through insert, change of file type, replacement with the same type, and
    // delete. Each stage starts from the row and blob the one before left behind, so their order
    // matters.
    void attachReplaceDelete()
    {
        QFETCH(QString, backend);
        REQUIRE_STORAGE(backend);
        useStorage(backend);
        FormsFixture f(QStringLiteral("sqlite"));
        QString error;
        QVERIFY2(f.dm().CreateAccountContainer(&error), qPrintable(error));
        // Six rows make the next identifier 000007. They belong to client 0009, so the list opened
        // for client 0001 counts just its own new row further down.
        addRows(f, 6);
        QTemporaryDir files;
        const QString pdf = writeFile(files, QStringLiteral("Contrato firmado.pdf"), "%PDF-1.4 contrato");
        const QString docx = writeFile(files, QStringLiteral("Anexo.docx"), "PK anexo");
        const QString docx2 = writeFile(files, QStringLiteral("Anexo v2.docx"), "PK anexo dos");

        TQDBFormListDocumentos list;
        list.setOwnerRecord(QStringLiteral("CLIENTES"), QStringLiteral("0001"));
        list.show();
        list.DataSetInsert1->trigger();
        QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("ID_BINARIOS")).toString(), QStringLiteral("000007"));
        QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("ID_TABLA")).toString(), QStringLiteral("CLIENTES"));
        QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("ID_CLAVE")).toString(), QStringLiteral("0001"));
        // Accepting without a file must leave the editor open on the same new record, which the
        // next steps go on to complete.
        qv::test::pressAceptar(list);
        QVERIFY(list.pFormEdit->isVisible());
        QCOMPARE(f.lastAlert(), QStringLiteral("Debe seleccionar un archivo"));

        load(list, pdf);
        QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("Nombre")).toString(), QStringLiteral("Contrato firmado.pdf"));
        qv::test::pressAceptar(list);
        QVERIFY(!list.pFormEdit->isVisible());
        QCOMPARE(blob(f, QStringLiteral("000007.pdf")), QByteArray("%PDF-1.4 contrato"));
        QCOMPARE(f.value(QStringLiteral("SELECT Nombre FROM BINARIOS WHERE ID_BINARIOS = '000007'")).toString(),
                 QStringLiteral("Contrato firmado.pdf"));
        QCOMPARE(list.dxServerModeFireDACDataSource1->rowCount(), 1);

        // Opened again: the local copy comes from the storage.
        QVERIFY(qv::test::focusKey(list, QStringLiteral("000007")));
        list.DataSetEdit1->trigger();
        // The editor works with the blob name, not with Nombre, and the copy in the data folder
        // bears that same name.
        QCOMPARE(editor(list)->sFileLoad, QStringLiteral("000007.pdf"));
        QVERIFY(QFile::exists(f.dataFolder() + QStringLiteral("/000007.pdf")));
        QVERIFY(editor(list)->ButtonVer->isEnabled());
        load(list, docx);
        qv::test::pressAceptar(list);
        // The new extension changes the blob name from 000007.pdf to 000007.docx, so the upload
        // does not overwrite the old blob. It has to be deleted separately or it would remain with
        // no row pointing to it.
        QCOMPARE(blob(f, QStringLiteral("000007.docx")), QByteArray("PK anexo"));
        QCOMPARE(blob(f, QStringLiteral("000007.pdf")), QByteArray());

        // A file of the same type replaces the blob and is not deleted afterwards.
        QVERIFY(qv::test::focusKey(list, QStringLiteral("000007")));
        list.DataSetEdit1->trigger();
        load(list, docx2);
        qv::test::pressAceptar(list);
        QCOMPARE(blob(f, QStringLiteral("000007.docx")), QByteArray("PK anexo dos"));

        QVERIFY(qv::test::focusKey(list, QStringLiteral("000007")));
        list.DataSetDelete1->trigger();
        QVERIFY(!editor(list)->ButtonVer->isEnabled());
        // Aceptar confirms the deletion, which must take both the row and its blob.
        qv::test::pressAceptar(list);
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM BINARIOS WHERE ID_BINARIOS = '000007'")).toInt(), 0);
        QCOMPARE(blob(f, QStringLiteral("000007.docx")), QByteArray());
    }

    void refusedUploadLeavesNoRow_data() { addStorages(); }
    void refusedUploadLeavesNoRow()
    {
        QFETCH(QString, backend);
        REQUIRE_STORAGE(backend);
        // Azurite refuses a blob for a container that was never made; the folder store cannot
        // make its folder under a file.
        useStorage(backend, "/dev/null/almacen");
        FormsFixture f(QStringLiteral("sqlite"));
        QTemporaryDir files;
        const QString pdf = writeFile(files, QStringLiteral("Contrato firmado.pdf"), "%PDF-1.4 contrato");
        TQDBFormListDocumentos list;
        list.show();
        list.DataSetInsert1->trigger();
        load(list, pdf);
        qv::test::pressAceptar(list);
        // The editor closes although the upload failed, so the alert is what tells the user, and
        // no row may stay behind for a file that was not stored.
        QVERIFY(!list.pFormEdit->isVisible());
        // Only the start is compared, because the reason after the colon depends on the backend.
        QVERIFY2(f.lastAlert().startsWith(QStringLiteral("No se ha podido guardar el archivo Contrato firmado.pdf: ")),
                 qPrintable(f.lastAlert()));
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM BINARIOS")).toInt(), 0);
        QCOMPARE(list.dxServerModeFireDACDataSource1->rowCount(), 0);
    }

    // Loading a file puts its name in the record being edited. If that name reached the table
    // after a failed upload, the row would lead to 000001.docx, which was never stored, so
    // viejo.txt must remain.
    void refusedReplacementKeepsTheOldName()
    {
        useStorage(QStringLiteral("folder"), "/dev/null/almacen");
        FormsFixture f(QStringLiteral("sqlite"));
        addRows(f, 1);
        QTemporaryDir files;
        const QString docx = writeFile(files, QStringLiteral("Anexo.docx"), "PK anexo");
        TQDBFormListDocumentos list;
        list.show();
        list.DataSetEdit1->trigger();
        load(list, docx);
        qv::test::pressAceptar(list);
        QVERIFY(f.lastAlert().startsWith(QStringLiteral("No se ha podido guardar el archivo Anexo.docx: ")));
        QCOMPARE(f.value(QStringLiteral("SELECT Nombre FROM BINARIOS WHERE ID_BINARIOS = '000001'")).toString(),
                 QStringLiteral("viejo.txt"));
    }

    void saveAllUnderBlobNames_data() { addStorages(); }
    void saveAllUnderBlobNames()
    {
        QFETCH(QString, backend);
        REQUIRE_STORAGE(backend);
        useStorage(backend);
        FormsFixture f(QStringLiteral("sqlite"));
        QString error;
        QVERIFY2(f.dm().CreateAccountContainer(&error), qPrintable(error));
        f.exec(QStringLiteral("INSERT INTO BINARIOS (ID_BINARIOS, Nombre) VALUES ('000001', 'Contrato firmado.pdf')"));
        f.exec(QStringLiteral("INSERT INTO BINARIOS (ID_BINARIOS, Nombre) VALUES ('000002', 'foto.png')"));
        // This row has no blob on purpose: saving must pass over it, create no file for it and
        // still finish.
        f.exec(QStringLiteral("INSERT INTO BINARIOS (ID_BINARIOS, Nombre) VALUES ('000003', 'sin blob.txt')"));
        const ::AzureConnectionInfo &aci = f.dm().AzureConnectionInfo();
        // A non-empty result from UploadBlobData is taken as success.
        QVERIFY(!UploadBlobData(aci, f.dm().sWLUser, "uno", QStringLiteral("000001.pdf"), QString()).isEmpty());
        QVERIFY(!UploadBlobData(aci, f.dm().sWLUser, "dos", QStringLiteral("000002.png"), QString()).isEmpty());
        TQDBFormListDocumentos list;
        list.show();
        QVERIFY(list.ActionGuardar->isEnabled());
        QTemporaryDir target;
        qv::test::ScriptedDialogs dialogs;
        dialogs.answerFile(target.path());
        list.ActionGuardar->trigger();
        QVERIFY(dialogs.asked().first().contains(QStringLiteral("Seleccione la carpeta en la que se van a guardar los documentos")));
        // Files are saved under blob names, which differ by identifier, so two documents with the
        // same Nombre would not overwrite each other.
        QCOMPARE(QDir(target.path()).entryList(QDir::Files), (QStringList{QStringLiteral("000001.pdf"), QStringLiteral("000002.png")}));
        QCOMPARE(f.lastAlert(), QStringLiteral("Proceso completado"));
        QVERIFY(list.isEnabled());
    }

    void viewingWarnsBeforeAProgram()
    {
        useStorage(QStringLiteral("folder"));
        FormsFixture f(QStringLiteral("sqlite"));
        QString error;
        QVERIFY2(f.dm().CreateAccountContainer(&error), qPrintable(error));
        f.exec(QStringLiteral("INSERT INTO BINARIOS (ID_BINARIOS, Nombre) VALUES ('000001', 'instalar.sh')"));
        QVERIFY(!UploadBlobData(f.dm().AzureConnectionInfo(), f.dm().sWLUser, "#!/bin/sh\necho hola\n", QStringLiteral("000001.sh"),
                                QString())
                     .isEmpty());
        TQDBFormListDocumentos list;
        list.show();
        list.DataSetEdit1->trigger();
        const QString local = f.dataFolder() + QStringLiteral("/000001.sh");
        QVERIFY(QFile::exists(local));
        {
            // Each answer has its own scope, so the first dialog recorded is the one from this
            // click. The question shows the name the user knows, not 000001.sh.
            qv::test::ScriptedDialogs dialogs;
            dialogs.answerMessage(QMessageBox::No);
            editor(list)->ButtonVer->click();
            QVERIFY(dialogs.asked().first().contains(QStringLiteral("instalar.sh")));
        }
        // After No, nothing may have been handed over for opening.
        QVERIFY(f.dm().calls.isEmpty());
        {
            qv::test::ScriptedDialogs dialogs;
            dialogs.answerMessage(QMessageBox::Yes);
            editor(list)->ButtonVer->click();
        }
        QCOMPARE(f.dm().calls, QStringList{QStringLiteral("OpenUrl ") + QUrl::fromLocalFile(local).toString(QUrl::FullyEncoded)});
        // The mask keeps just the four execute bits. The result must be empty, so the local copy
        // cannot be run directly even after Yes; read and write bits are not compared.
        QCOMPARE(QFile::permissions(local) & (QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther),
                 QFile::Permissions());
        qv::test::pressCancelar(list);
    }

    void previewShowsPdfPagesHtmlAndText()
    {
        FormsFixture f(QStringLiteral("sqlite"));
        QTemporaryDir files;
        const QString pdf = files.filePath(QStringLiteral("Contrato.pdf"));
        {
            // The painter is destroyed before the writer, and both before the block ends, so the
            // PDF is complete on disk when it is loaded.
            QPdfWriter writer(pdf);
            QPainter painter(&writer);
            painter.fillRect(QRect(0, 0, writer.width(), writer.height() / 2), Qt::black);
            writer.newPage();
            painter.drawText(100, 100, QStringLiteral("Segunda página"));
        }
        const QString html = writeFile(files, QStringLiteral("Aviso.html"),
                                       "<html><body><h1>Aviso</h1><p>Pago pendiente</p>"
                                       "<img src=\"http://127.0.0.1:9/espia.png\"></body></html>");
        const QString text = writeFile(files, QStringLiteral("Notas.txt"), "Línea uno\nLínea dos\n");
        const QString other = writeFile(files, QStringLiteral("Anexo.docx"), "PK anexo");

        TQDBFormListDocumentos list;
        list.show();
        list.DataSetInsert1->trigger();
        // The same preview receives the four files in turn, so each load must also clear what the
        // previous one showed.
        qv::forms::AttachmentPreview *preview = editor(list)->WebBrowserPreview;

        load(list, pdf);
        QCOMPARE(preview->kind(), qv::forms::AttachmentPreview::Kind::Pdf);
        QCOMPARE(preview->pages().size(), 2);
        // The first page is drawn: black in its upper half, white below.
        const QImage first = preview->pages().first();
        // The samples are taken at a quarter and three quarters of the height, far from the edge
        // of the black area: in an image 800 pixels high, at 200 and 600. Margins and rounding
        // therefore do not affect them.
        QCOMPARE(first.pixelColor(first.width() / 2, first.height() / 4), QColor(Qt::black));
        QCOMPARE(first.pixelColor(first.width() / 2, first.height() * 3 / 4), QColor(Qt::white));

        load(list, html);
        QCOMPARE(preview->kind(), qv::forms::AttachmentPreview::Kind::Html);
        QVERIFY(preview->shownText().contains(QStringLiteral("Pago pendiente")));
        // The text must come from the rendered page, so no tags may appear in it.
        QVERIFY(!preview->shownText().contains(QStringLiteral("<p>")));
        QVERIFY(preview->pages().isEmpty());

        load(list, text);
        QCOMPARE(preview->kind(), qv::forms::AttachmentPreview::Kind::Text);
        QCOMPARE(preview->shownText(), QStringLiteral("Línea uno\nLínea dos\n"));

        load(list, other);
        // A type with no preview falls back to the file name, without its folder.
        QCOMPARE(preview->kind(), qv::forms::AttachmentPreview::Kind::NameOnly);
        QCOMPARE(preview->shownText(), QStringLiteral("Anexo.docx"));
    }

    // Qt Test calls this after each test function and each data row, failed ones included. The
    // list must name every variable useStorage sets; otherwise the unusable folder or the azurite
    // account would carry over into a later test.
    void cleanup()
    {
        for (const char *name : {"QUORVEL_STORAGE_ACCOUNTKEY", "QUORVEL_STORAGE_ACCOUNTNAME", "QUORVEL_STORAGE_BLOBENDPOINT",
                                 "QUORVEL_STORAGE_TABLEENDPOINT", "QUORVEL_STORAGE_FOLDER", "QUORVEL_STORAGE_EMBEDDEDUSER",
                                 "QUORVEL_STORAGE_TIMEOUTMS"})
            qunsetenv(name);
    }
};

QTEST_MAIN(tst_Documentos)
#include "tst_documentos.moc"
