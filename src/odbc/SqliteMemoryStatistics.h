#pragma once

namespace cvls::odbc {

// The SQLite library under the SQLite ODBC driver counts its memory under a
// global lock taken for every allocation and release. In a process with a
// second thread (the window always, cvls-run with its signal watcher) each of
// those locks is an atomic operation, about a tenth of a big fetch. Nothing
// of ours, nor the driver, reads the counts: this turns them off, once per
// process, before the first connection loads the driver. Does nothing when
// the library is not installed or was set up already.
void TurnOffSqliteMemoryStatistics() noexcept;

} // namespace cvls::odbc
