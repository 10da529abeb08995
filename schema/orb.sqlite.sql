-- The Orb tables MorvToOrb reads and writes, for the embedded SQLite database.
-- Types and widths follow a SQL Server Orb database; every text width is enforced by a
-- CHECK, so an over-long text is refused here as SQL Server refuses it. SQLite's length()
-- stops at a NUL character, so a text holding one is measured by its bytes instead.
-- Create a database:  morvtoorb-batch --create-database orb.db --company ID, which carries this
-- file and adds the company with an active staff member; or sqlite3 orb.db < schema/orb.sqlite.sql

PRAGMA journal_mode = WAL;

CREATE TABLE Company (
  CompCompId        int          NOT NULL PRIMARY KEY,
  CompDescription1  varchar(50)  NULL CHECK (length(CompDescription1) <= 50 AND (instr(CompDescription1, char(0)) = 0 OR length(CAST(CompDescription1 AS BLOB)) <= 50)),
  CompDescription2  varchar(50)  NULL CHECK (length(CompDescription2) <= 50 AND (instr(CompDescription2, char(0)) = 0 OR length(CAST(CompDescription2 AS BLOB)) <= 50)),
  CompActive        smallint     NOT NULL DEFAULT 1,
  CreateDate datetime NULL, CreateBy varchar(80) NULL CHECK (length(CreateBy) <= 80 AND (instr(CreateBy, char(0)) = 0 OR length(CAST(CreateBy AS BLOB)) <= 80)),
  ChangeDate datetime NULL, ChangeBy varchar(30) NULL CHECK (length(ChangeBy) <= 30 AND (instr(ChangeBy, char(0)) = 0 OR length(CAST(ChangeBy AS BLOB)) <= 30)),
  RecordID int NULL
);

CREATE TABLE Staff (
  StafStaffID       int          NOT NULL PRIMARY KEY,
  StafCompId        int          NOT NULL,
  StafActive        smallint     NOT NULL DEFAULT 1,
  StafName          varchar(50)  NULL CHECK (length(StafName) <= 50 AND (instr(StafName, char(0)) = 0 OR length(CAST(StafName AS BLOB)) <= 50)),
  StafKuerzel       varchar(10)  NULL CHECK (length(StafKuerzel) <= 10 AND (instr(StafKuerzel, char(0)) = 0 OR length(CAST(StafKuerzel AS BLOB)) <= 10)),
  CreateDate datetime NULL, CreateBy varchar(80) NULL CHECK (length(CreateBy) <= 80 AND (instr(CreateBy, char(0)) = 0 OR length(CAST(CreateBy AS BLOB)) <= 80)),
  ChangeDate datetime NULL, ChangeBy varchar(30) NULL CHECK (length(ChangeBy) <= 30 AND (instr(ChangeBy, char(0)) = 0 OR length(CAST(ChangeBy AS BLOB)) <= 30)),
  RecordID int NULL
);
CREATE INDEX IX_Staff_Comp ON Staff (StafCompId, StafActive);

CREATE TABLE Adress (
  AdreAddrId              INTEGER      NOT NULL PRIMARY KEY,
  AdreSearchField         varchar(50)  NULL CHECK (length(AdreSearchField) <= 50 AND (instr(AdreSearchField, char(0)) = 0 OR length(CAST(AdreSearchField AS BLOB)) <= 50)),
  AdreStrasse             varchar(60)  NULL CHECK (length(AdreStrasse) <= 60 AND (instr(AdreStrasse, char(0)) = 0 OR length(CAST(AdreStrasse AS BLOB)) <= 60)),
  AdrePlz                 varchar(10)  NULL CHECK (length(AdrePlz) <= 10 AND (instr(AdrePlz, char(0)) = 0 OR length(CAST(AdrePlz AS BLOB)) <= 10)),
  AdreOrt                 varchar(50)  NULL CHECK (length(AdreOrt) <= 50 AND (instr(AdreOrt, char(0)) = 0 OR length(CAST(AdreOrt AS BLOB)) <= 50)),
  AdreLand                varchar(3)   NOT NULL DEFAULT 'D' CHECK (length(AdreLand) <= 3 AND (instr(AdreLand, char(0)) = 0 OR length(CAST(AdreLand AS BLOB)) <= 3)),
  AdreWarnstufe           smallint     NOT NULL DEFAULT 0,
  AdreDefPaymentCondition smallint     NOT NULL DEFAULT 0,
  AdreKontenklassenID     smallint     NOT NULL DEFAULT 0,
  AdreAktiv               smallint     NOT NULL DEFAULT 1,
  AdreNotiz               varchar(255) NULL CHECK (length(AdreNotiz) <= 255 AND (instr(AdreNotiz, char(0)) = 0 OR length(CAST(AdreNotiz AS BLOB)) <= 255)),
  CreateDate datetime NULL, CreateBy varchar(80) NULL CHECK (length(CreateBy) <= 80 AND (instr(CreateBy, char(0)) = 0 OR length(CAST(CreateBy AS BLOB)) <= 80)),
  ChangeDate datetime NULL, ChangeBy varchar(30) NULL CHECK (length(ChangeBy) <= 30 AND (instr(ChangeBy, char(0)) = 0 OR length(CAST(ChangeBy AS BLOB)) <= 30)),
  RecordID int NULL
);
CREATE INDEX IX_Adress_CreateBy ON Adress (CreateBy);
CREATE UNIQUE INDEX IX_Adress_RecordID ON Adress (RecordID);

CREATE TABLE Ansprechpartner (
  AnspAddrId        int          NOT NULL,
  AnspContactID     smallint     NOT NULL,
  AnspAnrede        varchar(30)  NULL CHECK (length(AnspAnrede) <= 30 AND (instr(AnspAnrede, char(0)) = 0 OR length(CAST(AnspAnrede AS BLOB)) <= 30)),
  AnspBriefanrede   varchar(80)  NULL CHECK (length(AnspBriefanrede) <= 80 AND (instr(AnspBriefanrede, char(0)) = 0 OR length(CAST(AnspBriefanrede AS BLOB)) <= 80)),
  AnspName          varchar(50)  NULL CHECK (length(AnspName) <= 50 AND (instr(AnspName, char(0)) = 0 OR length(CAST(AnspName AS BLOB)) <= 50)),
  AnspVorname       varchar(50)  NULL CHECK (length(AnspVorname) <= 50 AND (instr(AnspVorname, char(0)) = 0 OR length(CAST(AnspVorname AS BLOB)) <= 50)),
  AnspZusatztext    varchar(80)  NULL CHECK (length(AnspZusatztext) <= 80 AND (instr(AnspZusatztext, char(0)) = 0 OR length(CAST(AnspZusatztext AS BLOB)) <= 80)),
  AnspTelPrivat     varchar(30)  NULL CHECK (length(AnspTelPrivat) <= 30 AND (instr(AnspTelPrivat, char(0)) = 0 OR length(CAST(AnspTelPrivat AS BLOB)) <= 30)),
  AnspTelGesch      varchar(30)  NULL CHECK (length(AnspTelGesch) <= 30 AND (instr(AnspTelGesch, char(0)) = 0 OR length(CAST(AnspTelGesch AS BLOB)) <= 30)),
  AnspFax           varchar(30)  NULL CHECK (length(AnspFax) <= 30 AND (instr(AnspFax, char(0)) = 0 OR length(CAST(AnspFax AS BLOB)) <= 30)),
  AnspEmail         varchar(80)  NULL CHECK (length(AnspEmail) <= 80 AND (instr(AnspEmail, char(0)) = 0 OR length(CAST(AnspEmail AS BLOB)) <= 80)),
  AnspVIP           smallint     NOT NULL DEFAULT 0,
  AnspDied          smallint     NOT NULL DEFAULT 0,
  AnspManPostGen    smallint     NOT NULL DEFAULT 0,
  CreateDate datetime NULL, CreateBy varchar(80) NULL CHECK (length(CreateBy) <= 80 AND (instr(CreateBy, char(0)) = 0 OR length(CAST(CreateBy AS BLOB)) <= 80)),
  ChangeDate datetime NULL, ChangeBy varchar(30) NULL CHECK (length(ChangeBy) <= 30 AND (instr(ChangeBy, char(0)) = 0 OR length(CAST(ChangeBy AS BLOB)) <= 30)),
  RecordID int NULL
);
CREATE INDEX IX_Ansp_Addr ON Ansprechpartner (AnspAddrId, AnspContactID);
CREATE UNIQUE INDEX IX_Ansp_RecordID ON Ansprechpartner (RecordID);

CREATE TABLE AddrFreiFelder (
  AdffAddrId        int          NOT NULL,
  AdffContactId     smallint     NOT NULL,
  AdffFeld1         varchar(50)  NULL CHECK (length(AdffFeld1) <= 50 AND (instr(AdffFeld1, char(0)) = 0 OR length(CAST(AdffFeld1 AS BLOB)) <= 50)),
  AdffFeld2         varchar(50)  NULL CHECK (length(AdffFeld2) <= 50 AND (instr(AdffFeld2, char(0)) = 0 OR length(CAST(AdffFeld2 AS BLOB)) <= 50)),
  AdffFeld3         varchar(50)  NULL CHECK (length(AdffFeld3) <= 50 AND (instr(AdffFeld3, char(0)) = 0 OR length(CAST(AdffFeld3 AS BLOB)) <= 50)),
  AdffZahl1         int          NOT NULL DEFAULT 0,
  AdffDatum1        datetime     NULL,
  CreateDate datetime NULL, CreateBy varchar(80) NULL CHECK (length(CreateBy) <= 80 AND (instr(CreateBy, char(0)) = 0 OR length(CAST(CreateBy AS BLOB)) <= 80)),
  ChangeDate datetime NULL, ChangeBy varchar(30) NULL CHECK (length(ChangeBy) <= 30 AND (instr(ChangeBy, char(0)) = 0 OR length(CAST(ChangeBy AS BLOB)) <= 30)),
  RecordID int NULL
);
CREATE INDEX IX_Adff_Addr ON AddrFreiFelder (AdffAddrId, AdffContactId);
CREATE UNIQUE INDEX IX_Adff_RecordID ON AddrFreiFelder (RecordID);

CREATE TABLE AddrToComp (
  AdtCCompId        int          NOT NULL,
  AdtCAdreAddrId    int          NOT NULL,
  AdtCDefPaymCond   smallint     NOT NULL DEFAULT 0,
  AdtCRabatt        smallint     NOT NULL DEFAULT 0,
  AdtCSperre        smallint     NOT NULL DEFAULT 0,
  CreateDate datetime NULL, CreateBy varchar(80) NULL CHECK (length(CreateBy) <= 80 AND (instr(CreateBy, char(0)) = 0 OR length(CAST(CreateBy AS BLOB)) <= 80)),
  ChangeDate datetime NULL, ChangeBy varchar(30) NULL CHECK (length(ChangeBy) <= 30 AND (instr(ChangeBy, char(0)) = 0 OR length(CAST(ChangeBy AS BLOB)) <= 30)),
  RecordID int NULL
);
CREATE INDEX IX_AdtC_Link ON AddrToComp (AdtCCompId, AdtCAdreAddrId);
CREATE UNIQUE INDEX IX_AdtC_RecordID ON AddrToComp (RecordID);

CREATE TABLE Banks (
  BankAddrID            int          NOT NULL,
  BankBankID            smallint     NOT NULL DEFAULT 0,
  BankName              varchar(50)  NULL CHECK (length(BankName) <= 50 AND (instr(BankName, char(0)) = 0 OR length(CAST(BankName AS BLOB)) <= 50)),
  BankBLZ               varchar(12)  NULL CHECK (length(BankBLZ) <= 12 AND (instr(BankBLZ, char(0)) = 0 OR length(CAST(BankBLZ AS BLOB)) <= 12)),
  BankAccount           varchar(20)  NULL CHECK (length(BankAccount) <= 20 AND (instr(BankAccount, char(0)) = 0 OR length(CAST(BankAccount AS BLOB)) <= 20)),
  BankIBAN              varchar(34)  NULL CHECK (length(BankIBAN) <= 34 AND (instr(BankIBAN, char(0)) = 0 OR length(CAST(BankIBAN AS BLOB)) <= 34)),
  BankBIC               varchar(11)  NULL CHECK (length(BankBIC) <= 11 AND (instr(BankBIC, char(0)) = 0 OR length(CAST(BankBIC AS BLOB)) <= 11)),
  BankDefaultConnection bit          NOT NULL DEFAULT 0 CHECK (BankDefaultConnection IN (0, 1)),
  BankAdress            smallint     NOT NULL DEFAULT 0,
  CreateDate datetime NULL, CreateBy varchar(80) NULL CHECK (length(CreateBy) <= 80 AND (instr(CreateBy, char(0)) = 0 OR length(CAST(CreateBy AS BLOB)) <= 80)),
  ChangeDate datetime NULL, ChangeBy varchar(30) NULL CHECK (length(ChangeBy) <= 30 AND (instr(ChangeBy, char(0)) = 0 OR length(CAST(ChangeBy AS BLOB)) <= 30)),
  RecordID int NULL
);
CREATE INDEX IX_Banks_Addr ON Banks (BankAddrID);
CREATE UNIQUE INDEX IX_Banks_RecordID ON Banks (RecordID);

CREATE TABLE Fahrzeuge (
  FahrFahrzeugID         INTEGER      NOT NULL PRIMARY KEY,
  FahrArt                smallint     NOT NULL DEFAULT 0,
  FahrHersteller         varchar(30)  NULL CHECK (length(FahrHersteller) <= 30 AND (instr(FahrHersteller, char(0)) = 0 OR length(CAST(FahrHersteller AS BLOB)) <= 30)),
  FahrTyp                varchar(50)  NULL CHECK (length(FahrTyp) <= 50 AND (instr(FahrTyp, char(0)) = 0 OR length(CAST(FahrTyp AS BLOB)) <= 50)),
  FahrEZ                 datetime     NULL,
  FahrFahrgestellNummer  varchar(30)  NULL CHECK (length(FahrFahrgestellNummer) <= 30 AND (instr(FahrFahrgestellNummer, char(0)) = 0 OR length(CAST(FahrFahrgestellNummer AS BLOB)) <= 30)),
  FahrFarbe              varchar(30)  NULL CHECK (length(FahrFarbe) <= 30 AND (instr(FahrFarbe, char(0)) = 0 OR length(CAST(FahrFarbe AS BLOB)) <= 30)),
  FahrMotorCode          varchar(20)  NULL CHECK (length(FahrMotorCode) <= 20 AND (instr(FahrMotorCode, char(0)) = 0 OR length(CAST(FahrMotorCode AS BLOB)) <= 20)),
  FahrKW                 smallint     NOT NULL DEFAULT 0,
  CreateDate datetime NULL, CreateBy varchar(80) NULL CHECK (length(CreateBy) <= 80 AND (instr(CreateBy, char(0)) = 0 OR length(CAST(CreateBy AS BLOB)) <= 80)),
  ChangeDate datetime NULL, ChangeBy varchar(30) NULL CHECK (length(ChangeBy) <= 30 AND (instr(ChangeBy, char(0)) = 0 OR length(CAST(ChangeBy AS BLOB)) <= 30)),
  RecordID int NULL
);
CREATE INDEX IX_Fahr_CreateBy ON Fahrzeuge (CreateBy);
CREATE UNIQUE INDEX IX_Fahr_RecordID ON Fahrzeuge (RecordID);

CREATE TABLE Fahrzeuge_und_Personen (
  FAPEADDRID          int          NOT NULL,
  FAPECONTACTID       smallint     NOT NULL,
  FaPeFahrzeugID      int          NOT NULL,
  FaPeVon             datetime     NULL,
  FaPeBis             datetime     NULL,
  FaPeAktiv           smallint     NOT NULL DEFAULT 0,
  FaPeBeziehungsFlag  smallint     NOT NULL DEFAULT 0,
  FaPeKennzeichen     varchar(20)  NULL CHECK (length(FaPeKennzeichen) <= 20 AND (instr(FaPeKennzeichen, char(0)) = 0 OR length(CAST(FaPeKennzeichen AS BLOB)) <= 20)),
  FaPeStaffId         int          NULL,
  FaPeStaffCompanyId  int          NULL,
  FaPeCleanKennz      varchar(20)  NULL CHECK (length(FaPeCleanKennz) <= 20 AND (instr(FaPeCleanKennz, char(0)) = 0 OR length(CAST(FaPeCleanKennz AS BLOB)) <= 20)),
  FaPeBemerkung       varchar(255) NULL CHECK (length(FaPeBemerkung) <= 255 AND (instr(FaPeBemerkung, char(0)) = 0 OR length(CAST(FaPeBemerkung AS BLOB)) <= 255)),
  CreateDate datetime NULL, CreateBy varchar(80) NULL CHECK (length(CreateBy) <= 80 AND (instr(CreateBy, char(0)) = 0 OR length(CAST(CreateBy AS BLOB)) <= 80)),
  ChangeDate datetime NULL, ChangeBy varchar(30) NULL CHECK (length(ChangeBy) <= 30 AND (instr(ChangeBy, char(0)) = 0 OR length(CAST(ChangeBy AS BLOB)) <= 30)),
  RecordID int NULL
);
CREATE INDEX IX_FaPe_Fahrzeug ON Fahrzeuge_und_Personen (FaPeFahrzeugID);
CREATE INDEX IX_FaPe_Addr ON Fahrzeuge_und_Personen (FAPEADDRID, FAPECONTACTID);
CREATE UNIQUE INDEX IX_FaPe_RecordID ON Fahrzeuge_und_Personen (RecordID);

CREATE TABLE Kilometerstand (
  KmstFahrzeugID     int       NOT NULL,
  KmstDatum          datetime  NULL,
  KmstStandltTacho   smallint  NOT NULL DEFAULT 0,
  KmstStand          int       NOT NULL DEFAULT 0,
  KmstBemerkung      varchar(80) NULL CHECK (length(KmstBemerkung) <= 80 AND (instr(KmstBemerkung, char(0)) = 0 OR length(CAST(KmstBemerkung AS BLOB)) <= 80)),
  CreateDate datetime NULL, CreateBy varchar(80) NULL CHECK (length(CreateBy) <= 80 AND (instr(CreateBy, char(0)) = 0 OR length(CAST(CreateBy AS BLOB)) <= 80)),
  ChangeDate datetime NULL, ChangeBy varchar(30) NULL CHECK (length(ChangeBy) <= 30 AND (instr(ChangeBy, char(0)) = 0 OR length(CAST(ChangeBy AS BLOB)) <= 30)),
  RecordID int NULL
);
CREATE INDEX IX_Kmst_Fahrzeug ON Kilometerstand (KmstFahrzeugID);
CREATE UNIQUE INDEX IX_Kmst_RecordID ON Kilometerstand (RecordID);

CREATE TABLE Fahr_Freifelder (
  FaffFahrzeugID     int          NOT NULL,
  FaffFeld1          varchar(50)  NULL CHECK (length(FaffFeld1) <= 50 AND (instr(FaffFeld1, char(0)) = 0 OR length(CAST(FaffFeld1 AS BLOB)) <= 50)),
  FaffFeld2          varchar(50)  NULL CHECK (length(FaffFeld2) <= 50 AND (instr(FaffFeld2, char(0)) = 0 OR length(CAST(FaffFeld2 AS BLOB)) <= 50)),
  FaffFeld3          varchar(50)  NULL CHECK (length(FaffFeld3) <= 50 AND (instr(FaffFeld3, char(0)) = 0 OR length(CAST(FaffFeld3 AS BLOB)) <= 50)),
  FaffZahl1          int          NOT NULL DEFAULT 0,
  FaffDatum1         datetime     NULL,
  CreateDate datetime NULL, CreateBy varchar(80) NULL CHECK (length(CreateBy) <= 80 AND (instr(CreateBy, char(0)) = 0 OR length(CAST(CreateBy AS BLOB)) <= 80)),
  ChangeDate datetime NULL, ChangeBy varchar(30) NULL CHECK (length(ChangeBy) <= 30 AND (instr(ChangeBy, char(0)) = 0 OR length(CAST(ChangeBy AS BLOB)) <= 30)),
  RecordID int NULL
);
CREATE INDEX IX_Faff_Fahrzeug ON Fahr_Freifelder (FaffFahrzeugID);
CREATE UNIQUE INDEX IX_Faff_RecordID ON Fahr_Freifelder (RecordID);
