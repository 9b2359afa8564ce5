#pragma once

// Schema creation and the upgrade ladder of kavilo.sqlite. Runs on the database worker.

namespace kavilo::vt {

class SqlBaglantisi;

inline constexpr int kSemaSurumu = 30;

// Brings the file behind `b` to the current schema: creates the tables of a new file
// (user_version 0) or runs the upgrade steps from the stored version, then the opening
// check (every table and column of the current schema, whatever the stored version
// says, so that a file whose creation stopped part way is completed rather than used
// half made; the two item indexes), then writes the version. All of it is one transaction: when any statement fails
// nothing stays applied, user_version keeps its old value and the error is thrown. Records no change for the watches.
void semayiHazirla(SqlBaglantisi &b);

// Creates the thirteen tables in schema order (IF NOT EXISTS).
void tablolariOlustur(SqlBaglantisi &b);

} // namespace kavilo::vt
