-- The Orb tables MorvToOrb reads and writes, for a PostgreSQL server (the test bed and the
-- server benchmark). The same tables, columns, widths, defaults and indexes as
-- schema/orb.sqlite.sql. Names stay unquoted, so they fold to lower case and the program's
-- statement texts, whatever case they spell a name in, reach them as they stand.
-- SQL Server's datetime is timestamp(3) here, its bit a smallint that holds 0 or 1.
-- Create a database:  psql -d orb -f schema/orb.postgres.sql

CREATE TABLE Company (
  CompCompId        integer      NOT NULL PRIMARY KEY,
  CompDescription1  varchar(50)  NULL,
  CompDescription2  varchar(50)  NULL,
  CompActive        smallint     NOT NULL DEFAULT 1,
  CreateDate timestamp(3) NULL, CreateBy varchar(80) NULL,
  ChangeDate timestamp(3) NULL, ChangeBy varchar(30) NULL,
  RecordID integer NULL
);

CREATE TABLE Staff (
  StafStaffID       integer      NOT NULL PRIMARY KEY,
  StafCompId        integer      NOT NULL,
  StafActive        smallint     NOT NULL DEFAULT 1,
  StafName          varchar(50)  NULL,
  StafKuerzel       varchar(10)  NULL,
  CreateDate timestamp(3) NULL, CreateBy varchar(80) NULL,
  ChangeDate timestamp(3) NULL, ChangeBy varchar(30) NULL,
  RecordID integer NULL
);
CREATE INDEX IX_Staff_Comp ON Staff (StafCompId, StafActive);

CREATE TABLE Adress (
  AdreAddrId              integer      NOT NULL PRIMARY KEY,
  AdreSearchField         varchar(50)  NULL,
  AdreStrasse             varchar(60)  NULL,
  AdrePlz                 varchar(10)  NULL,
  AdreOrt                 varchar(50)  NULL,
  AdreLand                varchar(3)   NOT NULL DEFAULT 'D',
  AdreWarnstufe           smallint     NOT NULL DEFAULT 0,
  AdreDefPaymentCondition smallint     NOT NULL DEFAULT 0,
  AdreKontenklassenID     smallint     NOT NULL DEFAULT 0,
  AdreAktiv               smallint     NOT NULL DEFAULT 1,
  AdreNotiz               varchar(255) NULL,
  CreateDate timestamp(3) NULL, CreateBy varchar(80) NULL,
  ChangeDate timestamp(3) NULL, ChangeBy varchar(30) NULL,
  RecordID integer NULL
);
CREATE INDEX IX_Adress_CreateBy ON Adress (CreateBy);
CREATE UNIQUE INDEX IX_Adress_RecordID ON Adress (RecordID);

CREATE TABLE Ansprechpartner (
  AnspAddrId        integer      NOT NULL,
  AnspContactID     smallint     NOT NULL,
  AnspAnrede        varchar(30)  NULL,
  AnspBriefanrede   varchar(80)  NULL,
  AnspName          varchar(50)  NULL,
  AnspVorname       varchar(50)  NULL,
  AnspZusatztext    varchar(80)  NULL,
  AnspTelPrivat     varchar(30)  NULL,
  AnspTelGesch      varchar(30)  NULL,
  AnspFax           varchar(30)  NULL,
  AnspEmail         varchar(80)  NULL,
  AnspVIP           smallint     NOT NULL DEFAULT 0,
  AnspDied          smallint     NOT NULL DEFAULT 0,
  AnspManPostGen    smallint     NOT NULL DEFAULT 0,
  CreateDate timestamp(3) NULL, CreateBy varchar(80) NULL,
  ChangeDate timestamp(3) NULL, ChangeBy varchar(30) NULL,
  RecordID integer NULL
);
CREATE INDEX IX_Ansp_Addr ON Ansprechpartner (AnspAddrId, AnspContactID);
CREATE UNIQUE INDEX IX_Ansp_RecordID ON Ansprechpartner (RecordID);

CREATE TABLE AddrFreiFelder (
  AdffAddrId        integer      NOT NULL,
  AdffContactId     smallint     NOT NULL,
  AdffFeld1         varchar(50)  NULL,
  AdffFeld2         varchar(50)  NULL,
  AdffFeld3         varchar(50)  NULL,
  AdffZahl1         integer      NOT NULL DEFAULT 0,
  AdffDatum1        timestamp(3)     NULL,
  CreateDate timestamp(3) NULL, CreateBy varchar(80) NULL,
  ChangeDate timestamp(3) NULL, ChangeBy varchar(30) NULL,
  RecordID integer NULL
);
CREATE INDEX IX_Adff_Addr ON AddrFreiFelder (AdffAddrId, AdffContactId);
CREATE UNIQUE INDEX IX_Adff_RecordID ON AddrFreiFelder (RecordID);

CREATE TABLE AddrToComp (
  AdtCCompId        integer      NOT NULL,
  AdtCAdreAddrId    integer      NOT NULL,
  AdtCDefPaymCond   smallint     NOT NULL DEFAULT 0,
  AdtCRabatt        smallint     NOT NULL DEFAULT 0,
  AdtCSperre        smallint     NOT NULL DEFAULT 0,
  CreateDate timestamp(3) NULL, CreateBy varchar(80) NULL,
  ChangeDate timestamp(3) NULL, ChangeBy varchar(30) NULL,
  RecordID integer NULL
);
CREATE INDEX IX_AdtC_Link ON AddrToComp (AdtCCompId, AdtCAdreAddrId);
CREATE UNIQUE INDEX IX_AdtC_RecordID ON AddrToComp (RecordID);

CREATE TABLE Banks (
  BankAddrID            integer      NOT NULL,
  BankBankID            smallint     NOT NULL DEFAULT 0,
  BankName              varchar(50)  NULL,
  BankBLZ               varchar(12)  NULL,
  BankAccount           varchar(20)  NULL,
  BankIBAN              varchar(34)  NULL,
  BankBIC               varchar(11)  NULL,
  BankDefaultConnection smallint     NOT NULL DEFAULT 0 CHECK (BankDefaultConnection IN (0, 1)),
  BankAdress            smallint     NOT NULL DEFAULT 0,
  CreateDate timestamp(3) NULL, CreateBy varchar(80) NULL,
  ChangeDate timestamp(3) NULL, ChangeBy varchar(30) NULL,
  RecordID integer NULL
);
CREATE INDEX IX_Banks_Addr ON Banks (BankAddrID);
CREATE UNIQUE INDEX IX_Banks_RecordID ON Banks (RecordID);

CREATE TABLE Fahrzeuge (
  FahrFahrzeugID         integer      NOT NULL PRIMARY KEY,
  FahrArt                smallint     NOT NULL DEFAULT 0,
  FahrHersteller         varchar(30)  NULL,
  FahrTyp                varchar(50)  NULL,
  FahrEZ                 timestamp(3)     NULL,
  FahrFahrgestellNummer  varchar(30)  NULL,
  FahrFarbe              varchar(30)  NULL,
  FahrMotorCode          varchar(20)  NULL,
  FahrKW                 smallint     NOT NULL DEFAULT 0,
  CreateDate timestamp(3) NULL, CreateBy varchar(80) NULL,
  ChangeDate timestamp(3) NULL, ChangeBy varchar(30) NULL,
  RecordID integer NULL
);
CREATE INDEX IX_Fahr_CreateBy ON Fahrzeuge (CreateBy);
CREATE UNIQUE INDEX IX_Fahr_RecordID ON Fahrzeuge (RecordID);

CREATE TABLE Fahrzeuge_und_Personen (
  FAPEADDRID          integer      NOT NULL,
  FAPECONTACTID       smallint     NOT NULL,
  FaPeFahrzeugID      integer      NOT NULL,
  FaPeVon             timestamp(3)     NULL,
  FaPeBis             timestamp(3)     NULL,
  FaPeAktiv           smallint     NOT NULL DEFAULT 0,
  FaPeBeziehungsFlag  smallint     NOT NULL DEFAULT 0,
  FaPeKennzeichen     varchar(20)  NULL,
  FaPeStaffId         integer          NULL,
  FaPeStaffCompanyId  integer          NULL,
  FaPeCleanKennz      varchar(20)  NULL,
  FaPeBemerkung       varchar(255) NULL,
  CreateDate timestamp(3) NULL, CreateBy varchar(80) NULL,
  ChangeDate timestamp(3) NULL, ChangeBy varchar(30) NULL,
  RecordID integer NULL
);
CREATE INDEX IX_FaPe_Fahrzeug ON Fahrzeuge_und_Personen (FaPeFahrzeugID);
CREATE INDEX IX_FaPe_Addr ON Fahrzeuge_und_Personen (FAPEADDRID, FAPECONTACTID);
CREATE UNIQUE INDEX IX_FaPe_RecordID ON Fahrzeuge_und_Personen (RecordID);

CREATE TABLE Kilometerstand (
  KmstFahrzeugID     integer       NOT NULL,
  KmstDatum          timestamp(3)  NULL,
  KmstStandltTacho   smallint  NOT NULL DEFAULT 0,
  KmstStand          integer       NOT NULL DEFAULT 0,
  KmstBemerkung      varchar(80) NULL,
  CreateDate timestamp(3) NULL, CreateBy varchar(80) NULL,
  ChangeDate timestamp(3) NULL, ChangeBy varchar(30) NULL,
  RecordID integer NULL
);
CREATE INDEX IX_Kmst_Fahrzeug ON Kilometerstand (KmstFahrzeugID);
CREATE UNIQUE INDEX IX_Kmst_RecordID ON Kilometerstand (RecordID);

CREATE TABLE Fahr_Freifelder (
  FaffFahrzeugID     integer      NOT NULL,
  FaffFeld1          varchar(50)  NULL,
  FaffFeld2          varchar(50)  NULL,
  FaffFeld3          varchar(50)  NULL,
  FaffZahl1          integer      NOT NULL DEFAULT 0,
  FaffDatum1         timestamp(3)     NULL,
  CreateDate timestamp(3) NULL, CreateBy varchar(80) NULL,
  ChangeDate timestamp(3) NULL, ChangeBy varchar(30) NULL,
  RecordID integer NULL
);
CREATE INDEX IX_Faff_Fahrzeug ON Fahr_Freifelder (FaffFahrzeugID);
CREATE UNIQUE INDEX IX_Faff_RecordID ON Fahr_Freifelder (RecordID);
