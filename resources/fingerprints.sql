-- The template fingerprint database: one table of enrolled records, no rows.
-- ID is never reused, not even after every row was deleted (AUTOINCREMENT keeps the last
-- value in sqlite_sequence). FingerID holds at most 50 characters; the program cuts longer
-- ones before writing and refuses longer ones when reading.
PRAGMA page_size = 4096;
CREATE TABLE Fingerprints (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Features BLOB,
  FingerID TEXT(50)
);
CREATE UNIQUE INDEX PrimaryKey ON Fingerprints (ID);
CREATE INDEX ID ON Fingerprints (ID);
