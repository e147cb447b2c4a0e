# The schema upgrades, one block per version in ascending order, written once for both databases.
# A block starts with "-- version N YYYY-MM-DD"; other lines starting with "--" are notes.
# A statement ends with a line whose last character is ";".
# Types and values: $text(n) $text $int $float $bool $datetime $blob $identity $true $false,
# $nl a line break inside an expression. $create(TABLE) creates TABLE with the columns the table
# catalogue gives it at its creation; $banks inserts the bank list; $scripts inserts the stored scripts the program ships where the database has none of that name; $reports the report templates and parameter files it ships; $alter(TABLE, Column, type)
# changes a column's type (nothing on SQLite, which keeps no declared widths). A line starting
# with "@pg " or "@sqlite " belongs to that database only.

-- version 13 2011-06-01
ALTER TABLE CONFIGURACION ADD FirmaCertificado $text(255);
ALTER TABLE CONFIGURACION ADD FirmaCertificadoPassword $text(20);
ALTER TABLE CONFIGURACION ADD FirmaCampo $text(50);
ALTER TABLE CONFIGURACION ADD FirmaRazon $text(50);
ALTER TABLE CONFIGURACION ADD FirmaLocalizacion $text(50);
ALTER TABLE CONFIGURACION ADD FirmaContacto $text(50);

-- version 14 2011-09-08
UPDATE CONFIGURACION SET FirmaCampo = 'QFirma';

-- version 15 2011-12-20
$create(CALENDARIO);
CREATE INDEX INDEX_PARENTID ON CALENDARIO (ParentID);

-- version 16 2012-04-30
$create(INFORMES);
ALTER TABLE CONFIGURACION ADD FirmaCertificadoBlob $blob;

-- version 18 2013-09-23
INSERT INTO TEMAS (ID_IDIOMAS, ID_TEMAS, Nombre) VALUES ('DE', 'Office2013White', 'Office 2013');
INSERT INTO TEMAS (ID_IDIOMAS, ID_TEMAS, Nombre) VALUES ('FR', 'Office2013White', 'Office 2013');
INSERT INTO TEMAS (ID_IDIOMAS, ID_TEMAS, Nombre) VALUES ('CN', 'Office2013White', 'Office 2013');
INSERT INTO TEMAS (ID_IDIOMAS, ID_TEMAS, Nombre) VALUES ('JP', 'Office2013White', 'Office 2013');
INSERT INTO TEMAS (ID_IDIOMAS, ID_TEMAS, Nombre) VALUES ('ES', 'Office2013White', 'Office 2013');
INSERT INTO TEMAS (ID_IDIOMAS, ID_TEMAS, Nombre) VALUES ('EN', 'Office2013White', 'Office 2013');
INSERT INTO TEMAS (ID_IDIOMAS, ID_TEMAS, Nombre) VALUES ('CA', 'Office2013White', 'Office 2013');
UPDATE CONFIGURACION SET Apariencia = 'Office2013White', AparienciaNativa = $true;

-- version 19 2014-02-25
ALTER TABLE CONFIGURACION ADD PagadoBloquea $bool;

-- version 20 2014-02-25
$create(CAMPOS);

-- version 21 2014-02-25
ALTER TABLE CONFIGURACION ADD Series $text(255);
-- SQLite keeps no widths: there the column gets at once the width version 47 gives it.
@pg ALTER TABLE CONFIGURACION ADD BIC $text(11);
@sqlite ALTER TABLE CONFIGURACION ADD BIC $text(255);
ALTER TABLE CLIENTES ADD BIC $text(11);
ALTER TABLE PROVEEDORES ADD BIC $text(11);
ALTER TABLE PRESUPUESTOS ADD BIC $text(11);
ALTER TABLE INGRESOS ADD BIC $text(11);
ALTER TABLE GASTOS ADD BIC $text(11);
ALTER TABLE INGRESOS_PROGRAMADOS ADD BIC $text(11);
$create(BANCOS);
$banks

-- version 22 2014-03-05
ALTER TABLE CAMPOS ADD Valores $text;

-- version 24 2014-07-03
ALTER TABLE PRESUPUESTOS ADD TotalIVA1 $float;
ALTER TABLE PRESUPUESTOS ADD TotalIVA2 $float;
ALTER TABLE PRESUPUESTOS ADD TotalIVA3 $float;
ALTER TABLE PRESUPUESTOS ADD TotalRE1 $float;
ALTER TABLE PRESUPUESTOS ADD TotalRE2 $float;
ALTER TABLE PRESUPUESTOS ADD TotalRE3 $float;
ALTER TABLE PRESUPUESTOS ADD TotalIRPF $float;
ALTER TABLE PRESUPUESTOS ADD TotalDescuento $float;
ALTER TABLE INGRESOS ADD TotalIVA1 $float;
ALTER TABLE INGRESOS ADD TotalIVA2 $float;
ALTER TABLE INGRESOS ADD TotalIVA3 $float;
ALTER TABLE INGRESOS ADD TotalRE1 $float;
ALTER TABLE INGRESOS ADD TotalRE2 $float;
ALTER TABLE INGRESOS ADD TotalRE3 $float;
ALTER TABLE INGRESOS ADD TotalIRPF $float;
ALTER TABLE INGRESOS ADD TotalDescuento $float;
ALTER TABLE GASTOS ADD TotalIVA1 $float;
ALTER TABLE GASTOS ADD TotalIVA2 $float;
ALTER TABLE GASTOS ADD TotalIVA3 $float;
ALTER TABLE GASTOS ADD TotalRE1 $float;
ALTER TABLE GASTOS ADD TotalRE2 $float;
ALTER TABLE GASTOS ADD TotalRE3 $float;
ALTER TABLE GASTOS ADD TotalIRPF $float;
ALTER TABLE GASTOS ADD TotalDescuento $float;
ALTER TABLE INGRESOS_PROGRAMADOS ADD TotalIVA1 $float;
ALTER TABLE INGRESOS_PROGRAMADOS ADD TotalIVA2 $float;
ALTER TABLE INGRESOS_PROGRAMADOS ADD TotalIVA3 $float;
ALTER TABLE INGRESOS_PROGRAMADOS ADD TotalRE1 $float;
ALTER TABLE INGRESOS_PROGRAMADOS ADD TotalRE2 $float;
ALTER TABLE INGRESOS_PROGRAMADOS ADD TotalRE3 $float;
ALTER TABLE INGRESOS_PROGRAMADOS ADD TotalIRPF $float;
ALTER TABLE INGRESOS_PROGRAMADOS ADD TotalDescuento $float;
ALTER TABLE PRODUCTOS ADD TOTAL $float;

-- version 25 2014-07-03
ALTER TABLE PRESUPUESTOS_DATOS ADD Importe $float;
ALTER TABLE INGRESOS_DATOS ADD Importe $float;
ALTER TABLE GASTOS_DATOS ADD Importe $float;
ALTER TABLE INGRESOS_PROGRAMADOS_DATOS ADD Importe $float;

-- version 27 2014-07-03
ALTER TABLE CAMPOS ADD Deshabilitado $bool;

-- version 28 2014-07-03
ALTER TABLE CAMPOS ADD Propiedades $text;

-- version 29 2014-07-03
$create(SCRIPTS);
$scripts

-- version 30 2014-07-03
$create(GRUPOS);
CREATE TABLE GRUPOS_DATOS (
  ID_GRUPOS_DATOS $identity,
  ID_GRUPOS $text(2),
  Objeto $text(255),
  Texto $text(255),
  Permitir $bool DEFAULT $false,
  CONSTRAINT GRUPOS_DATOS_GRUPOSGRUPOS_DATOS FOREIGN KEY (ID_GRUPOS) REFERENCES GRUPOS (ID_GRUPOS)
    ON UPDATE CASCADE ON DELETE CASCADE
);
$create(USUARIOS);

-- version 31 2014-07-03
$create(COMANDOS);

-- version 32 2014-07-03
ALTER TABLE COMANDOS ADD Cron $int;
ALTER TABLE COMANDOS ADD CronDate $datetime;
ALTER TABLE CONFIGURACION ADD Sufijo $text(10);
ALTER TABLE CONFIGURACION ADD RegistroMercantil $text(150);
UPDATE CONFIGURACION SET Sufijo = '000';

-- version 33 2014-07-03
ALTER TABLE COMANDOS ADD Icono $blob;

-- version 36 2016-06-06
ALTER TABLE CLIENTES ADD SEPAMndId $text(35);
ALTER TABLE CLIENTES ADD SEPAMndDate $datetime;

-- version 37 2016-06-06
ALTER TABLE CONFIGURACION ADD FirmaNombre $text(50);
ALTER TABLE CONFIGURACION ADD FirmaApellidos $text(50);

-- version 38 2016-06-06
ALTER TABLE CLIENTES ADD OrganoGestor $text(10);
ALTER TABLE CLIENTES ADD UnidadTramitadora $text(10);
ALTER TABLE CLIENTES ADD OficinaContable $text(10);
ALTER TABLE CLIENTES ADD OrganoProponente $text(10);

-- version 39 2016-06-06
ALTER TABLE CONFIGURACION ADD Touch $bool;

-- version 40 2016-06-06
ALTER TABLE PRODUCTOS ADD IdUsuario $text(6);
ALTER TABLE CLIENTES ADD IdUsuario $text(6);
ALTER TABLE PROVEEDORES ADD IdUsuario $text(6);
ALTER TABLE CALENDARIO ADD IdUsuario $text(6);
ALTER TABLE PRESUPUESTOS ADD IdUsuario $text(6);
ALTER TABLE INGRESOS ADD IdUsuario $text(6);
ALTER TABLE GASTOS ADD IdUsuario $text(6);
ALTER TABLE INGRESOS_PROGRAMADOS ADD IdUsuario $text(6);
ALTER TABLE GRUPOS_DATOS ADD SinSolapar $bool;

-- version 41 2016-06-06
ALTER TABLE CONFIGURACION ADD UpdateBlobs $bool;
UPDATE CONFIGURACION SET UpdateBlobs = $true;

-- version 42 2016-06-06
INSERT INTO TEMAS (ID_IDIOMAS, ID_TEMAS, Nombre) VALUES ('DE', 'Office2016Colorful', 'Office 2016');
INSERT INTO TEMAS (ID_IDIOMAS, ID_TEMAS, Nombre) VALUES ('FR', 'Office2016Colorful', 'Office 2016');
INSERT INTO TEMAS (ID_IDIOMAS, ID_TEMAS, Nombre) VALUES ('CN', 'Office2016Colorful', 'Office 2016');
INSERT INTO TEMAS (ID_IDIOMAS, ID_TEMAS, Nombre) VALUES ('JP', 'Office2016Colorful', 'Office 2016');
INSERT INTO TEMAS (ID_IDIOMAS, ID_TEMAS, Nombre) VALUES ('ES', 'Office2016Colorful', 'Office 2016');
INSERT INTO TEMAS (ID_IDIOMAS, ID_TEMAS, Nombre) VALUES ('EN', 'Office2016Colorful', 'Office 2016');
INSERT INTO TEMAS (ID_IDIOMAS, ID_TEMAS, Nombre) VALUES ('CA', 'Office2016Colorful', 'Office 2016');
UPDATE CONFIGURACION SET Apariencia = 'Office2016Colorful', AparienciaNativa = $true;

-- version 43 2017-09-20
ALTER TABLE PRESUPUESTOS ADD NombreComercial $text(50);
ALTER TABLE INGRESOS ADD NombreComercial $text(50);
ALTER TABLE INGRESOS_PROGRAMADOS ADD NombreComercial $text(50);
ALTER TABLE GASTOS ADD NombreComercial $text(50);

-- version 44 2018-05-08
ALTER TABLE CONFIGURACION ADD RGPD $text;

-- version 45 2018-10-29
$create(MAILINGS);

-- version 46 2018-10-29
UPDATE CONFIGURACION SET UpdateBlobs = $true;

-- version 47 2019-02-26
$alter(CONFIGURACION, NumeroCuenta, text(255));
$alter(CONFIGURACION, BIC, text(255));

-- version 48 2019-09-06
INSERT INTO TEMAS (ID_IDIOMAS, ID_TEMAS, Nombre) VALUES ('DE', 'Office2019Azul', 'Office 2019 Azul');
INSERT INTO TEMAS (ID_IDIOMAS, ID_TEMAS, Nombre) VALUES ('FR', 'Office2019Azul', 'Office 2019 Azul');
INSERT INTO TEMAS (ID_IDIOMAS, ID_TEMAS, Nombre) VALUES ('CN', 'Office2019Azul', 'Office 2019 Azul');
INSERT INTO TEMAS (ID_IDIOMAS, ID_TEMAS, Nombre) VALUES ('JP', 'Office2019Azul', 'Office 2019 Azul');
INSERT INTO TEMAS (ID_IDIOMAS, ID_TEMAS, Nombre) VALUES ('ES', 'Office2019Azul', 'Office 2019 Azul');
INSERT INTO TEMAS (ID_IDIOMAS, ID_TEMAS, Nombre) VALUES ('EN', 'Office2019Azul', 'Office 2019 Azul');
INSERT INTO TEMAS (ID_IDIOMAS, ID_TEMAS, Nombre) VALUES ('CA', 'Office2019Azul', 'Office 2019 Azul');
INSERT INTO TEMAS (ID_IDIOMAS, ID_TEMAS, Nombre) VALUES ('DE', 'Office2019Verde', 'Office 2019 Verde');
INSERT INTO TEMAS (ID_IDIOMAS, ID_TEMAS, Nombre) VALUES ('FR', 'Office2019Verde', 'Office 2019 Verde');
INSERT INTO TEMAS (ID_IDIOMAS, ID_TEMAS, Nombre) VALUES ('CN', 'Office2019Verde', 'Office 2019 Verde');
INSERT INTO TEMAS (ID_IDIOMAS, ID_TEMAS, Nombre) VALUES ('JP', 'Office2019Verde', 'Office 2019 Verde');
INSERT INTO TEMAS (ID_IDIOMAS, ID_TEMAS, Nombre) VALUES ('ES', 'Office2019Verde', 'Office 2019 Verde');
INSERT INTO TEMAS (ID_IDIOMAS, ID_TEMAS, Nombre) VALUES ('EN', 'Office2019Verde', 'Office 2019 Verde');
INSERT INTO TEMAS (ID_IDIOMAS, ID_TEMAS, Nombre) VALUES ('CA', 'Office2019Verde', 'Office 2019 Verde');
INSERT INTO TEMAS (ID_IDIOMAS, ID_TEMAS, Nombre) VALUES ('DE', 'Office2019Naranja', 'Office 2019 Naranja');
INSERT INTO TEMAS (ID_IDIOMAS, ID_TEMAS, Nombre) VALUES ('FR', 'Office2019Naranja', 'Office 2019 Naranja');
INSERT INTO TEMAS (ID_IDIOMAS, ID_TEMAS, Nombre) VALUES ('CN', 'Office2019Naranja', 'Office 2019 Naranja');
INSERT INTO TEMAS (ID_IDIOMAS, ID_TEMAS, Nombre) VALUES ('JP', 'Office2019Naranja', 'Office 2019 Naranja');
INSERT INTO TEMAS (ID_IDIOMAS, ID_TEMAS, Nombre) VALUES ('ES', 'Office2019Naranja', 'Office 2019 Naranja');
INSERT INTO TEMAS (ID_IDIOMAS, ID_TEMAS, Nombre) VALUES ('EN', 'Office2019Naranja', 'Office 2019 Naranja');
INSERT INTO TEMAS (ID_IDIOMAS, ID_TEMAS, Nombre) VALUES ('CA', 'Office2019Naranja', 'Office 2019 Naranja');
UPDATE CONFIGURACION SET Apariencia = 'Office2019Verde', AparienciaNativa = $true;

-- version 49 2019-09-09
$create(BINARIOS);

-- version 50 2019-09-10
ALTER TABLE CONFIGURACION ADD NoExportar $bool;

-- version 51 2019-09-20
ALTER TABLE BINARIOS ADD IdUsuario $text(6);

-- version 52 2020-11-22
ALTER TABLE CONFIGURACION ADD IAE $text(5);
ALTER TABLE CONFIGURACION ADD TipoIAE $text(1);
ALTER TABLE INGRESOS ADD FechaOperacion $datetime;
ALTER TABLE GASTOS ADD FechaOperacion $datetime;
ALTER TABLE GASTOS ADD Deducible $float;
ALTER TABLE GASTOS ADD ConceptoGasto $text(3);
ALTER TABLE GASTOS ADD CuotaDeducible $float;

-- version 53 2020-11-23
UPDATE GASTOS SET Deducible = 100, CuotaDeducible = 100;
UPDATE CONFIGURACION SET UpdateBlobs = $true;

-- version 54 2023-05-30
ALTER TABLE CONFIGURACION ADD ArchivosZip $blob;

-- version 55 2024-04-09
$alter(PRODUCTOS, Nombre, text(2500));
$alter(PRESUPUESTOS_DATOS, Descripcion, text(2500));
$alter(INGRESOS_DATOS, Descripcion, text(2500));
$alter(INGRESOS_PROGRAMADOS_DATOS, Descripcion, text(2500));
$alter(GASTOS_DATOS, Descripcion, text(2500));

-- version 56 2024-10-02
$alter(CONFIGURACION, SMTPPassword, text);
-- The protected form of the certificate password is longer than the 20 characters of a clear one.
$alter(CONFIGURACION, FirmaCertificadoPassword, text);

-- version 57 2025-06-30
ALTER TABLE CONFIGURACION ADD Obligatorios $text;
UPDATE CONFIGURACION SET Obligatorios =
  'CLIENTES.ID_CLIENTES' || $nl ||
  'CLIENTES.Nombre' || $nl ||
  'CLIENTES.Direccion' || $nl ||
  'CLIENTES.CodigoPostal' || $nl ||
  'CLIENTES.Ciudad' || $nl ||
  'CLIENTES.NIF' || $nl ||
  'CLIENTES.Pais' || $nl ||
  'PRESUPUESTOS.NIF' || $nl ||
  'ALBARANES.NIF' || $nl ||
  'PEDIDOS.NIF' || $nl ||
  'INGRESOS.NIF' || $nl ||
  'INGRESOS_PROGRAMADOS.NIF' || $nl;
ALTER TABLE CONFIGURACION ADD GenerandoDocumentos $datetime;
ALTER TABLE CONFIGURACION ADD VeriFactuActivo $datetime;
ALTER TABLE CONFIGURACION ADD VeriFactuEnviando $datetime;
ALTER TABLE CONFIGURACION ADD ClaveRegimen $text(2);
ALTER TABLE CONFIGURACION ADD CalificacionOperacion $text(2);
ALTER TABLE CONFIGURACION ADD OperacionExenta $text(2);
ALTER TABLE CLIENTES ADD ClaveRegimen $text(2);
ALTER TABLE CLIENTES ADD CalificacionOperacion $text(2);
ALTER TABLE CLIENTES ADD OperacionExenta $text(2);
ALTER TABLE INGRESOS ADD ClaveRegimen $text(2);
ALTER TABLE INGRESOS ADD CalificacionOperacion $text(2);
ALTER TABLE INGRESOS ADD OperacionExenta $text(2);
ALTER TABLE INGRESOS_PROGRAMADOS ADD ClaveRegimen $text(2);
ALTER TABLE INGRESOS_PROGRAMADOS ADD CalificacionOperacion $text(2);
ALTER TABLE INGRESOS_PROGRAMADOS ADD OperacionExenta $text(2);
ALTER TABLE INGRESOS ADD TipoFactura $text(2);
ALTER TABLE INGRESOS ADD TipoRectificativa $text(1);

-- version 58 2025-07-01
ALTER TABLE INGRESOS ADD Estado $text(20);
ALTER TABLE CONFIGURACION ADD VeriFactuEspera $datetime;
ALTER TABLE CONFIGURACION ADD RRSIF $text(20);
ALTER TABLE CONFIGURACION ADD RRSIFIdAcuerdo $text(16);
ALTER TABLE CONFIGURACION ADD OtrasCantidades $bool;
ALTER TABLE PRODUCTOS ADD Clase $text(20);
ALTER TABLE PRESUPUESTOS_DATOS ADD Clase $text(20);
ALTER TABLE INGRESOS_DATOS ADD Clase $text(20);
ALTER TABLE INGRESOS_PROGRAMADOS_DATOS ADD Clase $text(20);
ALTER TABLE GASTOS_DATOS ADD Clase $text(20);
ALTER TABLE PRESUPUESTOS ADD OtrasCantidades $float;
ALTER TABLE INGRESOS ADD OtrasCantidades $float;
ALTER TABLE GASTOS ADD OtrasCantidades $float;
ALTER TABLE INGRESOS_PROGRAMADOS ADD OtrasCantidades $float;

-- version 59 2025-07-02
$create(RF);
CREATE INDEX IX_RF_NumSerieFactura ON RF (NumSerieFactura);
CREATE INDEX IX_RF_SISoftwareInstalacion ON RF (SISoftwareInstalacion);

-- version 60 2025-07-03
@pg ALTER TABLE RF ADD RectificaAbono $text(24);
@sqlite ALTER TABLE RF ADD RectificaAbono $text(60);
ALTER TABLE PRESUPUESTOS ADD Pais $text(40);
ALTER TABLE INGRESOS ADD Pais $text(40);
ALTER TABLE GASTOS ADD Pais $text(40);
ALTER TABLE INGRESOS_PROGRAMADOS ADD Pais $text(40);
UPDATE INGRESOS_PROGRAMADOS SET Pais = (SELECT CLIENTES.Pais FROM CLIENTES WHERE CLIENTES.ID_CLIENTES = INGRESOS_PROGRAMADOS.ID_CLIENTES);
UPDATE INGRESOS SET Pais = (SELECT CLIENTES.Pais FROM CLIENTES WHERE CLIENTES.ID_CLIENTES = INGRESOS.ID_CLIENTES);
UPDATE PRESUPUESTOS SET Pais = (SELECT CLIENTES.Pais FROM CLIENTES WHERE CLIENTES.ID_CLIENTES = PRESUPUESTOS.ID_CLIENTES);
UPDATE GASTOS SET Pais = (SELECT PROVEEDORES.Pais FROM PROVEEDORES WHERE PROVEEDORES.ID_PROVEEDORES = GASTOS.ID_PROVEEDORES);

-- version 61 2025-07-22
UPDATE CONFIGURACION SET UpdateBlobs = $true;

-- version 62 2026-01-14
UPDATE CONFIGURACION SET UpdateBlobs = $true;

-- version 63 2026-05-14
ALTER TABLE INGRESOS ADD FechaRectificacion $datetime;

-- version 64 2026-12-17
-- Invoice numbers as long as the agency takes them; the UTC offset of each record's generation
-- time, which the wall-clock time alone cannot tell in the repeated autumn hour.
$alter(RF, NumSerieFactura, text(60));
$alter(RF, RectificaFactura, text(60));
$alter(RF, EncaNumSerieFactura, text(60));
$alter(RF, RectificaAbono, text(60));
ALTER TABLE RF ADD HusoGeneracion $text(6);

-- version 65 2026-12-17
-- The salted hash of a user's password is longer than the 18 characters of a clear one.
$alter(USUARIOS, Clave, text);

-- version 66 2026-12-17
-- The report templates and parameter files the program ships, where the database has none of that name.
$reports

-- version 67 2026-12-17
-- Each document list's own stored script, where the database has none of that name.
$scripts

-- version 68 2026-12-17
-- The document templates as shipped today, where the database still holds them as shipped before.
$reportUpdates

-- version 69 2026-12-17
-- Login names are unique. A name several users share stays with one of them (a member of the
-- administrators' group first, then the lowest code); the others lose it, find it in their notes
-- and get a new one from an administrator, so nobody is locked out and nothing is lost.
UPDATE USUARIOS SET
  Observaciones = COALESCE(Observaciones || ' ', '') || 'Nombre de usuario «' || NIF || '» repetido: retirado al hacer únicos los nombres de usuario; asigne uno nuevo.',
  NIF = NULL
WHERE NIF IS NOT NULL AND EXISTS (SELECT 1 FROM USUARIOS O WHERE O.NIF = USUARIOS.NIF AND O.ID_USUARIOS <> USUARIOS.ID_USUARIOS
  AND (CASE WHEN O.ID_GRUPOS = '01' THEN 0 ELSE 1 END < CASE WHEN USUARIOS.ID_GRUPOS = '01' THEN 0 ELSE 1 END
    OR (CASE WHEN O.ID_GRUPOS = '01' THEN 0 ELSE 1 END = CASE WHEN USUARIOS.ID_GRUPOS = '01' THEN 0 ELSE 1 END
      AND O.ID_USUARIOS < USUARIOS.ID_USUARIOS)));
CREATE UNIQUE INDEX UX_USUARIOS_NIF ON USUARIOS (NIF);

-- version 70 2026-12-17
-- The document scripts as shipped today, where the database still holds them as shipped before.
$scriptUpdates

-- version 71 2026-12-17
-- A newsletter run holds its newsletter until EnvioHasta (UTC), so no second run mails the same
-- people; each recipient's outcome is kept, so a run cut short knows whom it may have mailed.
ALTER TABLE MAILINGS ADD EnvioToken $text(40);
ALTER TABLE MAILINGS ADD EnvioHasta $datetime;
$create(MAILINGS_ENVIOS);

-- version 72 2026-12-17
-- Searches of the big lists find their rows through a folded copy of the searchable columns
-- instead of folding every row of the table on each search.
$create(QV_BUSQUEDA);
$searchIndexes

-- version 73 2026-12-17
-- The receipt and sales invoice templates as shipped today (the receipt's amount in words, due
-- date, IBAN and signature line; the invoice's surcharge columns only with surcharge and its
-- payment method by its name or not at all), where the database still holds them as shipped before.
$reportUpdates

-- version 74 2026-12-17
-- Users who shared a login name keep logging in. Version 69 took the name from all but one of
-- them, noting it in their notes; each gets it back with its place among them, "ana (2)", and
-- the name they shared, with their own password, still lets them in until they are given another
-- (also where another user holds that name already, so they keep none).
ALTER TABLE USUARIOS ADD NIFAnterior $text(18);
ALTER TABLE USUARIOS ADD NIFAnteriorAvisado $bool;
$alter(USUARIOS, NIF, text(30));
@sqlite UPDATE USUARIOS SET NIFAnterior = substr(Observaciones, instr(Observaciones, 'Nombre de usuario «') + 19, instr(Observaciones, '» repetido: retirado al hacer únicos los nombres de usuario; asigne uno nuevo.') - instr(Observaciones, 'Nombre de usuario «') - 19) WHERE NIF IS NULL AND instr(Observaciones, 'Nombre de usuario «') > 0 AND instr(Observaciones, '» repetido: retirado al hacer únicos los nombres de usuario; asigne uno nuevo.') > instr(Observaciones, 'Nombre de usuario «') + 19;
@pg UPDATE USUARIOS SET NIFAnterior = substr(Observaciones, strpos(Observaciones, 'Nombre de usuario «') + 19, strpos(Observaciones, '» repetido: retirado al hacer únicos los nombres de usuario; asigne uno nuevo.') - strpos(Observaciones, 'Nombre de usuario «') - 19) WHERE NIF IS NULL AND strpos(Observaciones, 'Nombre de usuario «') > 0 AND strpos(Observaciones, '» repetido: retirado al hacer únicos los nombres de usuario; asigne uno nuevo.') > strpos(Observaciones, 'Nombre de usuario «') + 19;
UPDATE USUARIOS SET
  NIF = NIFAnterior || ' (' || (2 + (SELECT COUNT(*) FROM USUARIOS O WHERE O.NIFAnterior = USUARIOS.NIFAnterior AND O.ID_USUARIOS < USUARIOS.ID_USUARIOS)) || ')',
  Observaciones = NULLIF(RTRIM(REPLACE(Observaciones, 'Nombre de usuario «' || NIFAnterior || '» repetido: retirado al hacer únicos los nombres de usuario; asigne uno nuevo.', '')), '')
WHERE NIFAnterior IS NOT NULL AND NIF IS NULL AND NOT EXISTS (SELECT 1 FROM USUARIOS X
  WHERE X.NIF = USUARIOS.NIFAnterior || ' (' || (2 + (SELECT COUNT(*) FROM USUARIOS O WHERE O.NIFAnterior = USUARIOS.NIFAnterior AND O.ID_USUARIOS < USUARIOS.ID_USUARIOS)) || ')');

-- version 75 2026-12-17
-- The search copies of SQLite, keyed by the searched table's own key: its hidden row numbers,
-- which the copies followed, may change when the file is dumped and reloaded or vacuumed.
-- They are filled after the upgrade, in short steps that let other installations write.
ALTER TABLE QV_BUSQUEDA ADD Pendiente $bool;
ALTER TABLE QV_BUSQUEDA ADD CopiadoHasta $text(63);
$searchCopies

-- version 76 2026-12-18
-- Numbering holds its series by a row of its own, which a read-only statement can neither lock
-- nor write, so no query can keep the installations from numbering.
$create(QV_SERIES_BLOQUEO);

-- version 77 2026-12-18
-- Every write of the user-defined fields, whichever program makes it, moves a counter that the
-- installations read when a list or editor opens: cheaper than reading the fields themselves,
-- and it tells them that another installation changed them.
$create(QV_CAMBIOS);
INSERT INTO QV_CAMBIOS (Tabla, Cambio) VALUES ('CAMPOS', 0);
@sqlite CREATE TRIGGER QV_CAMPOS_ALTA AFTER INSERT ON CAMPOS BEGIN UPDATE QV_CAMBIOS SET Cambio = Cambio + 1 WHERE Tabla = 'CAMPOS'; END;
@sqlite CREATE TRIGGER QV_CAMPOS_CAMBIO AFTER UPDATE ON CAMPOS BEGIN UPDATE QV_CAMBIOS SET Cambio = Cambio + 1 WHERE Tabla = 'CAMPOS'; END;
@sqlite CREATE TRIGGER QV_CAMPOS_BAJA AFTER DELETE ON CAMPOS BEGIN UPDATE QV_CAMBIOS SET Cambio = Cambio + 1 WHERE Tabla = 'CAMPOS'; END;
@pg CREATE FUNCTION qv_campos_cambio() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN UPDATE QV_CAMBIOS SET Cambio = Cambio + 1 WHERE Tabla = ''CAMPOS''; RETURN NULL; END';
@pg CREATE TRIGGER QV_CAMPOS_CAMBIO AFTER INSERT OR UPDATE OR DELETE ON CAMPOS FOR EACH STATEMENT EXECUTE FUNCTION qv_campos_cambio();

-- version 78 2026-12-18
-- The search copies' triggers note the keys written instead of folding the text, which needs a
-- function only the program has: the SQLite shell and other tools can write the tables again.
-- The program folds what they wrote at its next start, and finds it meanwhile all the same.
$searchCopyTriggers

-- version 79 2026-12-18
-- Issued sales invoices stay, whatever deletes them (a stored script, another tool): the
-- database itself refuses to delete one with a register record, or one issued while the
-- configuration's PagadoBloquea does not unlock issued invoices, and their lines.
$documentDeletionRule

-- version 80 2026-12-18
-- Installation keys are taken in the database, so two installations started in the same second
-- never share a key, and with it a register chain.
$create(QV_INSTALACIONES);
