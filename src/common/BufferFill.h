#pragma once

#include <QtGlobal>

namespace cvls {

// For a big buffer that is about to be filled whole: asks the system for huge
// pages and maps the range in at once. Fresh memory is otherwise faulted in
// one small page at a time, which on some machines (virtual ones above all)
// costs more than filling it. Small buffers and systems without the advice
// are left alone; nothing here can fail. Measured: without it loading a
// 40 MB script took 1.8 s instead of 0.09 s on this kind of machine.
void PrepareBufferForFill(void *data, qsizetype bytes) noexcept;

} // namespace cvls
