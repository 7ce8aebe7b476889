// SPDX-License-Identifier: BSD-2-Clause
// read and write: the bytes of data files (and the key of a key file).
#include "commands.h"
#include "directories.h"
#include "errors.h"
#include "file_transfer.h"
#include "hex_text.h"
#include "host_files.h"
#include "stdin_reader.h"

namespace kovrand::tool {

namespace {

// Files hold at most this many bytes (a 16-bit size).
constexpr std::size_t kMaxFileSize = 65535;

struct READ_OPTIONS {
    std::string strId;
    int iOffset = 0;
    // The value -1 stands for "to the end of the file". It cannot come from the command line,
    // where --length starts at 1.
    int iLength = -1;
    std::string strOut;
    bool bDump = false;
    bool bRaw = false;
    int iLevel = 0;
    std::string strDir;
    // Copied from the sink at registration, not set by an option.
    bool bShell = false;
};

void RunRead(const READ_OPTIONS &o, CSession &session, const COutput &out)
{
    // Parsed before the token is fetched, so a malformed id fails without a PIN being asked for.
    const std::uint8_t bId = ParseFileId(o.strId);
    KOVR_CONTEXT pContext = session.Token();
    // The object needs its name: it lives until the function returns and so spans the PIN and the
    // read, whereas an unnamed temporary would be destroyed at the end of this statement.
    const CInDir inDir(pContext, o.strDir);
    session.PresentPinFor(o.iLevel);
    const std::vector<std::uint8_t> data =
        ReadFileData(pContext, bId, std::size_t(o.iOffset), o.iLength);

    CJson result = CJson::Object();
    result.Set("id", int(bId)).Set("offset", o.iOffset).Set("length", data.size());
    // --out is handled first and returns, so it takes precedence over --dump and --raw. The JSON
    // result then carries the path in "out" and no "hex".
    if (!o.strOut.empty()) {
        WriteHostFile(o.strOut, data);
        out.Emit(result.Set("out", o.strOut));
        out.Line("Read " + std::to_string(data.size()) + " bytes of file " + IdText(bId) +
                 " into " + o.strOut + ".");
        return;
    }
    // In JSON mode the bytes travel as hex inside the object, whatever --dump or --raw say, since
    // raw bytes or dump lines would break the JSON on standard output.
    if (out.Json()) {
        out.Emit(result.Set("hex", ToHex(data)));
        return;
    }
    // Raw bytes for a pipe; a terminal, or the shell's mixed output, gets a dump.
    const bool bDump = o.bDump || (!o.bRaw && (o.bShell || StdoutIsTerminal()));
    // An explicit flag decides first: --raw gives raw bytes even on a terminal, --dump gives a
    // dump even into a pipe. Without either, a pipe outside the shell gets the raw bytes.
    if (!bDump) {
        out.Bytes(data);
        return;
    }
    for (const std::string &strLine : HexDump(data, std::size_t(o.iOffset)))
        out.Line(strLine);
}

struct WRITE_OPTIONS {
    std::string strId;
    std::string strSource;
    std::string strText;
    std::string strHex;
    int iOffset = 0;
    int iLevel = 0;
    std::string strDir;
    bool bShell = false;
};

void RunWrite(const WRITE_OPTIONS &o, CSession &session, const COutput &out)
{
    const std::uint8_t bId = ParseFileId(o.strId);
    // A FILE of "-" counts as a source like any other, so "-" together with --text makes 2 and is
    // refused. A count of 0 means standard input, the same as "-" alone.
    const int iSources =
        int(!o.strSource.empty()) + int(!o.strText.empty()) + int(!o.strHex.empty());
    if (iSources > 1)
        throw CUsageError("give one of FILE, --text and --hex");
    const bool bStdin = iSources == 0 || o.strSource == "-";
    // Reading to the end of standard input inside the shell would swallow the commands that
    // follow.
    if (bStdin && o.bShell)
        throw CUsageError("the shell reads its commands from standard input; give FILE, "
                          "--text or --hex");
    // Text, hex digits and host files are turned into bytes before the token is fetched, so a bad
    // digit or an unreadable file fails before a PIN is asked for. For standard input the vector
    // stays empty until the PIN has been read; taking the data here would swallow the PIN lines as
    // file content.
    std::vector<std::uint8_t> data;
    if (!o.strText.empty())
        data.assign(o.strText.begin(), o.strText.end());
    else if (!o.strHex.empty())
        data = ParseHex(o.strHex, "--hex");
    else if (!bStdin)
        data = ReadHostFile(o.strSource, kMaxFileSize);

    KOVR_CONTEXT pContext = session.Token();
    const CInDir inDir(pContext, o.strDir);
    // PIN lines come first on standard input, the data after them.
    session.PresentPinFor(o.iLevel);
    if (bStdin)
        data = ReadStdinAll();
    WriteFileData(pContext, bId, std::size_t(o.iOffset), data.data(), data.size());
    out.Emit(
        CJson::Object().Set("id", int(bId)).Set("offset", o.iOffset).Set("written", data.size()));
    out.Line("Wrote " + std::to_string(data.size()) + " bytes at offset " +
             std::to_string(o.iOffset) + " of file " + IdText(bId) + ".");
}

} // namespace

void RegisterTransferCommands(CLI::App &app, COMMAND_SINK &sink)
{
    auto read = std::make_shared<READ_OPTIONS>();
    // The flag is read once, here, so whoever builds the command set for the shell must set
    // sink.bShell before registering the commands.
    read->bShell = sink.bShell;
    CLI::App *pRead =
        AddCommand(app, sink, "read",
                   "read a data file of the current directory or --dir (to --out FILE or "
                   "standard output; a hex dump on a terminal)",
                   [read](CSession &s, const COutput &o) { RunRead(*read, s, o); });
    pRead->add_option("ID", read->strId, "file id")->required();
    // No default is shown in the help; without the option the field keeps its 0 and the read
    // starts at the first byte.
    pRead->add_option("--offset", read->iOffset, "first byte to read")
        ->transform(NumberIn(0, 65535));
    pRead->add_option("--length", read->iLength, "bytes to read (default: to the end)")
        ->transform(NumberIn(1, 65535));
    pRead->add_option("--out", read->strOut, "write the bytes to this file");
    CLI::Option *pDump = pRead->add_flag("--dump", read->bDump, "show a hex dump");
    // Giving both flags is a parse error, so RunRead never has to choose between them.
    pRead->add_flag("--raw", read->bRaw, "write the raw bytes to standard output")->excludes(pDump);
    AddLevelOption(pRead, read->iLevel);
    AddDirOption(pRead, read->strDir);

    auto write = std::make_shared<WRITE_OPTIONS>();
    write->bShell = sink.bShell;
    CLI::App *pWrite =
        AddCommand(app, sink, "write",
                   "write bytes into a file of the current directory or --dir, from FILE, "
                   "standard input (-), --text or --hex",
                   [write](CSession &s, const COutput &o) { RunWrite(*write, s, o); });
    pWrite->add_option("ID", write->strId, "file id")->required();
    // Not required, because the bytes may also come from --text, --hex or standard input. The
    // parser does not tie these together; RunWrite counts them and refuses more than one.
    pWrite->add_option("FILE", write->strSource, "host file to write from, - for standard input");
    pWrite->add_option("--text", write->strText, "write this text");
    pWrite->add_option("--hex", write->strHex, "write these bytes (hex digits)");
    pWrite->add_option("--offset", write->iOffset, "where the data go in the file")
        ->transform(NumberIn(0, 65535));
    AddLevelOption(pWrite, write->iLevel);
    AddDirOption(pWrite, write->strDir);
}

} // namespace kovrand::tool
