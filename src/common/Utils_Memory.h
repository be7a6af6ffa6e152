#pragma once

#include <QtGlobal>

namespace cvls {

// For a big buffer that is about to be filled whole: asks the system for huge
// pages and maps the range in at once. Fresh memory is otherwise faulted in
// one small page at a time, which on some machines (virtual ones above all)
// costs more than filling it. Small buffers and systems without the advice
// are left alone; nothing here can fail.
void PrepareBufferForFill(void *data, qsizetype bytes) noexcept;

} // namespace cvls
