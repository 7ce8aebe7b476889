// An output file that appears only once it is complete. The bytes go to a
// temporary file beside the target; Commit renames it over the target, and
// a pending file that is never committed removes its temporary file, so a
// failed operation leaves an existing target exactly as it was. A target
// that is neither a regular file nor a folder (a device, a pipe) is
// written directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

namespace kovrand::crypto {

class CPendingFile {
public:
    explicit CPendingFile(std::string szTarget);
    ~CPendingFile();
    CPendingFile(const CPendingFile &) = delete;
    CPendingFile &operator=(const CPendingFile &) = delete;

    // False when the target could not be written: it is a directory or a
    // file we may not write, or no temporary file can be made beside it.
    bool Open();
    void Write(const std::uint8_t *pData, std::size_t iLength);
    // Flushes, closes and renames into place; false when any write, the
    // close or the rename failed (the temporary file is then removed).
    bool Commit();

    const std::string &TemporaryName() const { return m_szTemporary; }

private:
    void Discard();

    std::string m_szTarget;    // where the file ends up (a link's destination)
    std::string m_szTemporary; // empty until Open made it
    std::ofstream m_stream;
    bool m_bTargetExisted = false;
    bool m_bDirect = false; // writing the target itself
};

} // namespace kovrand::crypto
