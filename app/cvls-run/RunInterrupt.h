#pragma once

// Ctrl+C and kill during a run. SIGINT and SIGTERM are blocked in every
// thread and taken by one watcher thread (sigwait), so they arrive even while
// a statement blocks inside the driver; nothing runs in a signal handler.
//
// On a signal the watcher first asks the run to stop (InterruptCancel): the
// executing statement is cancelled through the driver, the run ends after it
// and the main thread writes the whole output, the cancelled statement
// included, and exits with 128 + the signal's number. When the run cannot be
// stopped that way (no run going, a driver without cancel), when it has not
// ended within a grace time, or on a second signal, the watcher ends the
// process itself: it waits a moment for a write in progress (OutputLock),
// writes the closing the run's output gives for the statements that finished
// as far as the reader takes it, and calls _exit(128 + signal). Nothing on
// that path waits without a limit: the driver's cancel runs on a short-lived
// thread of its own, and a write blocked on a pipe nobody reads leaves the
// output as written. It never runs the program's own shutdown: the main
// thread may be anywhere.

#include <QByteArray>
#include <functional>
#include <mutex>

namespace cvls::cli {

// Blocks SIGINT and SIGTERM in the calling thread and every thread started
// after it, and starts the watcher. Call once, before any other thread exists.
void StartInterruptWatcher();

// Held while output is written; the watcher waits for it a moment before it
// writes.
std::recursive_timed_mutex &OutputLock();

// What the watcher writes when it ends the process itself (to stdout and
// stderr): set and replaced under OutputLock. signalName is "SIGINT" or
// "SIGTERM".
using InterruptClosing = std::function<void(const char *signalName, QByteArray &out, QByteArray &err)>;
void SetInterruptClosing(InterruptClosing closing);

// Asked on the watcher's thread when a signal arrives: true when the run
// will stop by itself soon (the executing statement was asked to cancel, or
// none is executing and the next will not start). Set while a connection is
// open; clearing it waits for a call in progress, so the connection it uses
// can be closed right after.
using InterruptCancel = std::function<bool(int signal)>;
void SetInterruptCancel(InterruptCancel cancel);

// The name the watcher uses for a signal ("SIGINT", "SIGTERM").
const char *InterruptSignalName(int signal);

} // namespace cvls::cli
