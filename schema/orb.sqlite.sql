-- The Orb tables MorvToOrb reads and writes, for the embedded SQLite database.
-- Types and widths follow a SQL Server Orb database; every text width is enforced by a
-- CHECK, so an over-long text is refused here as SQL Server refuses it.
-- Create a database:  sqlite3 orb.db < schema/orb.sqlite.sql

PRAGMA journal_mode = WAL;

CREATE TABLE Company (
  CompCompId        int          NOT NULL PRIMARY KEY,
  CompDescription1  varchar(50)  NULL CHECK (length(CompDescription1) <= 50),
  CompDescription2  varchar(50)  NULL CHECK (length(CompDescription2) <= 50),
  CompActive        smallint     NOT NULL DEFAULT 1,
  CreateDate datetime NULL, CreateBy varchar(80) NULL CHECK (length(CreateBy) <= 80),
  ChangeDate datetime NULL, ChangeBy varchar(30) NULL CHECK (length(ChangeBy) <= 30),
  RecordID int NULL
);

CREATE TABLE Staff (
  StafStaffID       int          NOT NULL PRIMARY KEY,
  StafCompId        int          NOT NULL,
  StafActive        smallint     NOT NULL DEFAULT 1,
  StafName          varchar(50)  NULL CHECK (length(StafName) <= 50),
  StafKuerzel       varchar(10)  NULL CHECK (length(StafKuerzel) <= 10),
  CreateDate datetime NULL, CreateBy varchar(80) NULL CHECK (length(CreateBy) <= 80),
  ChangeDate datetime NULL, ChangeBy varchar(30) NULL CHECK (length(ChangeBy) <= 30),
  RecordID int NULL
);
CREATE INDEX IX_Staff_Comp ON Staff (StafCompId, StafActive);

CREATE TABLE Adress (
  AdreAddrId              INTEGER      NOT NULL PRIMARY KEY,
  AdreSearchField         varchar(50)  NULL CHECK (length(AdreSearchField) <= 50),
  AdreStrasse             varchar(60)  NULL CHECK (length(AdreStrasse) <= 60),
  AdrePlz                 varchar(10)  NULL CHECK (length(AdrePlz) <= 10),
  AdreOrt                 varchar(50)  NULL CHECK (length(AdreOrt) <= 50),
  AdreLand                varchar(3)   NOT NULL DEFAULT 'D' CHECK (length(AdreLand) <= 3),
  AdreWarnstufe           smallint     NOT NULL DEFAULT 0,
  AdreDefPaymentCondition smallint     NOT NULL DEFAULT 0,
  AdreKontenklassenID     smallint     NOT NULL DEFAULT 0,
  AdreAktiv               smallint     NOT NULL DEFAULT 1,
  AdreNotiz               varchar(255) NULL CHECK (length(AdreNotiz) <= 255),
  CreateDate datetime NULL, CreateBy varchar(80) NULL CHECK (length(CreateBy) <= 80),
  ChangeDate datetime NULL, ChangeBy varchar(30) NULL CHECK (length(ChangeBy) <= 30),
  RecordID int NULL
);
CREATE INDEX IX_Adress_CreateBy ON Adress (CreateBy);
CREATE UNIQUE INDEX IX_Adress_RecordID ON Adress (RecordID);

CREATE TABLE Ansprechpartner (
  AnspAddrId        int          NOT NULL,
  AnspContactID     smallint     NOT NULL,
  AnspAnrede        varchar(30)  NULL CHECK (length(AnspAnrede) <= 30),
  AnspBriefanrede   varchar(80)  NULL CHECK (length(AnspBriefanrede) <= 80),
  AnspName          varchar(50)  NULL CHECK (length(AnspName) <= 50),
  AnspVorname       varchar(50)  NULL CHECK (length(AnspVorname) <= 50),
  AnspZusatztext    varchar(80)  NULL CHECK (length(AnspZusatztext) <= 80),
  AnspTelPrivat     varchar(30)  NULL CHECK (length(AnspTelPrivat) <= 30),
  AnspTelGesch      varchar(30)  NULL CHECK (length(AnspTelGesch) <= 30),
  AnspFax           varchar(30)  NULL CHECK (length(AnspFax) <= 30),
  AnspEmail         varchar(80)  NULL CHECK (length(AnspEmail) <= 80),
  AnspVIP           smallint     NOT NULL DEFAULT 0,
  AnspDied          smallint     NOT NULL DEFAULT 0,
  AnspManPostGen    smallint     NOT NULL DEFAULT 0,
  CreateDate datetime NULL, CreateBy varchar(80) NULL CHECK (length(CreateBy) <= 80),
  ChangeDate datetime NULL, ChangeBy varchar(30) NULL CHECK (length(ChangeBy) <= 30),
  RecordID int NULL
);
CREATE INDEX IX_Ansp_Addr ON Ansprechpartner (AnspAddrId, AnspContactID);
CREATE UNIQUE INDEX IX_Ansp_RecordID ON Ansprechpartner (RecordID);

CREATE TABLE AddrFreiFelder (
  AdffAddrId        int          NOT NULL,
  AdffContactId     smallint     NOT NULL,
  AdffFeld1         varchar(50)  NULL CHECK (length(AdffFeld1) <= 50),
  AdffFeld2         varchar(50)  NULL CHECK (length(AdffFeld2) <= 50),
  AdffFeld3         varchar(50)  NULL CHECK (length(AdffFeld3) <= 50),
  AdffZahl1         int          NOT NULL DEFAULT 0,
  AdffDatum1        datetime     NULL,
  CreateDate datetime NULL, CreateBy varchar(80) NULL CHECK (length(CreateBy) <= 80),
  ChangeDate datetime NULL, ChangeBy varchar(30) NULL CHECK (length(ChangeBy) <= 30),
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
  CreateDate datetime NULL, CreateBy varchar(80) NULL CHECK (length(CreateBy) <= 80),
  ChangeDate datetime NULL, ChangeBy varchar(30) NULL CHECK (length(ChangeBy) <= 30),
  RecordID int NULL
);
CREATE INDEX IX_AdtC_Link ON AddrToComp (AdtCCompId, AdtCAdreAddrId);
CREATE UNIQUE INDEX IX_AdtC_RecordID ON AddrToComp (RecordID);

CREATE TABLE Banks (
  BankAddrID            int          NOT NULL,
  BankBankID            smallint     NOT NULL DEFAULT 0,
  BankName              varchar(50)  NULL CHECK (length(BankName) <= 50),
  BankBLZ               varchar(12)  NULL CHECK (length(BankBLZ) <= 12),
  BankAccount           varchar(20)  NULL CHECK (length(BankAccount) <= 20),
  BankIBAN              varchar(34)  NULL CHECK (length(BankIBAN) <= 34),
  BankBIC               varchar(11)  NULL CHECK (length(BankBIC) <= 11),
  BankDefaultConnection bit          NOT NULL DEFAULT 0 CHECK (BankDefaultConnection IN (0, 1)),
  BankAdress            smallint     NOT NULL DEFAULT 0,
  CreateDate datetime NULL, CreateBy varchar(80) NULL CHECK (length(CreateBy) <= 80),
  ChangeDate datetime NULL, ChangeBy varchar(30) NULL CHECK (length(ChangeBy) <= 30),
  RecordID int NULL
);
CREATE INDEX IX_Banks_Addr ON Banks (BankAddrID);
CREATE UNIQUE INDEX IX_Banks_RecordID ON Banks (RecordID);

CREATE TABLE Fahrzeuge (
  FahrFahrzeugID         INTEGER      NOT NULL PRIMARY KEY,
  FahrArt                smallint     NOT NULL DEFAULT 0,
  FahrHersteller         varchar(30)  NULL CHECK (length(FahrHersteller) <= 30),
  FahrTyp                varchar(50)  NULL CHECK (length(FahrTyp) <= 50),
  FahrEZ                 datetime     NULL,
  FahrFahrgestellNummer  varchar(30)  NULL CHECK (length(FahrFahrgestellNummer) <= 30),
  FahrFarbe              varchar(30)  NULL CHECK (length(FahrFarbe) <= 30),
  FahrMotorCode          varchar(20)  NULL CHECK (length(FahrMotorCode) <= 20),
  FahrKW                 smallint     NOT NULL DEFAULT 0,
  CreateDate datetime NULL, CreateBy varchar(80) NULL CHECK (length(CreateBy) <= 80),
  ChangeDate datetime NULL, ChangeBy varchar(30) NULL CHECK (length(ChangeBy) <= 30),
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
  FaPeKennzeichen     varchar(20)  NULL CHECK (length(FaPeKennzeichen) <= 20),
  FaPeStaffId         int          NULL,
  FaPeStaffCompanyId  int          NULL,
  FaPeCleanKennz      varchar(20)  NULL CHECK (length(FaPeCleanKennz) <= 20),
  FaPeBemerkung       varchar(255) NULL CHECK (length(FaPeBemerkung) <= 255),
  CreateDate datetime NULL, CreateBy varchar(80) NULL CHECK (length(CreateBy) <= 80),
  ChangeDate datetime NULL, ChangeBy varchar(30) NULL CHECK (length(ChangeBy) <= 30),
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
  KmstBemerkung      varchar(80) NULL CHECK (length(KmstBemerkung) <= 80),
  CreateDate datetime NULL, CreateBy varchar(80) NULL CHECK (length(CreateBy) <= 80),
  ChangeDate datetime NULL, ChangeBy varchar(30) NULL CHECK (length(ChangeBy) <= 30),
  RecordID int NULL
);
CREATE INDEX IX_Kmst_Fahrzeug ON Kilometerstand (KmstFahrzeugID);
CREATE UNIQUE INDEX IX_Kmst_RecordID ON Kilometerstand (RecordID);

CREATE TABLE Fahr_Freifelder (
  FaffFahrzeugID     int          NOT NULL,
  FaffFeld1          varchar(50)  NULL CHECK (length(FaffFeld1) <= 50),
  FaffFeld2          varchar(50)  NULL CHECK (length(FaffFeld2) <= 50),
  FaffFeld3          varchar(50)  NULL CHECK (length(FaffFeld3) <= 50),
  FaffZahl1          int          NOT NULL DEFAULT 0,
  FaffDatum1         datetime     NULL,
  CreateDate datetime NULL, CreateBy varchar(80) NULL CHECK (length(CreateBy) <= 80),
  ChangeDate datetime NULL, ChangeBy varchar(30) NULL CHECK (length(ChangeBy) <= 30),
  RecordID int NULL
);
CREATE INDEX IX_Faff_Fahrzeug ON Fahr_Freifelder (FaffFahrzeugID);
CREATE UNIQUE INDEX IX_Faff_RecordID ON Fahr_Freifelder (RecordID);
