#pragma once

// Ctrl+C and kill during a run. SIGINT and SIGTERM are blocked in every
// thread and taken by one watcher thread (sigwait), so they arrive even while
// a statement blocks inside the driver. The watcher waits until no output is
// half written (OutputLock), writes the closing the run's output gives for
// the statements that finished, and ends the process with 128 + the signal's
// number. It never runs the program's own shutdown: the main thread may be
// anywhere.

#include <QByteArray>
#include <functional>
#include <mutex>

namespace cvls::cli {

// Blocks SIGINT and SIGTERM in the calling thread and every thread started
// after it, and starts the watcher. Call once, before any other thread exists.
void StartInterruptWatcher();

// Held while output is written; the watcher takes it before it writes.
std::recursive_mutex &OutputLock();

// What the watcher writes on a signal (to stdout and stderr): set and
// replaced under OutputLock. signalName is "SIGINT" or "SIGTERM".
using InterruptClosing = std::function<void(const char *signalName, QByteArray &out, QByteArray &err)>;
void SetInterruptClosing(InterruptClosing closing);

} // namespace cvls::cli
