// SPDX-License-Identifier: BSD-2-Clause
// A seam for tests: the calls that make a replacement durable, told in the
// order in which they succeeded. The file's flush must come before the
// rename that publishes it, or a power cut can leave the new name on the
// disk before the bytes it names.
#pragma once

namespace kovrand::io {

enum class FileCall {
    Flush,       // the new file's bytes reached the disk
    Publish,     // the new file took the target's name (rename or link)
    FlushFolder, // the folder's change reached the disk
};

using FileCallObserver = void (*)(FileCall eCall, void *pContext);

// For tests: pfnObserver (nullptr: none) hears of every such call of this
// process from now on.
void ObserveFileCalls(FileCallObserver pfnObserver, void *pContext);
void NoteFileCall(FileCall eCall);

} // namespace kovrand::io
